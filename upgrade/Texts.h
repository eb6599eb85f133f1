// SPDX-License-Identifier: Apache-2.0
#pragma once
// Every text the upgrade shows, as UTF-8. "\r\n" ends a log line; texts without it are continued
// on the same line by the next one.

#include "package/Package.h"

namespace waypatch::texts {

inline constexpr char kTitle[] = "GPS行车安全警示器升级工具";

inline constexpr char kFirstPrompt[] = "请点击\"选择升级文件\"按钮读取升级文件\r\n";
inline constexpr char kSecondPrompt[] = "请点击\"升级\"按钮开始升级\r\n";

inline constexpr char kFileFilter[] =
    "压缩文件(*.dat)|*.dat|压缩文件(*.rar)|*.rar|压缩文件(*.pkg)|*.pkg|所有文件(*.*)|*.*|";

inline constexpr char kOpenFailed[] = "打开升级文件失败！";
inline constexpr char kFileTooSmall[] = "选择的文件太小，不是升级文件！";
inline constexpr char kFileDamaged[] = "升级文件已损坏，不是有效的升级文件！";
// A package its signature does not let be sent, once a trusted key is installed.
inline constexpr char kUnsignedBox[] = "升级文件没有签名，不能使用！";
inline constexpr char kSignatureUnreadableBox[] = "升级文件的签名无法读取，不能使用！";
inline constexpr char kUnknownKeyBox[] = "升级文件不是由受信任的密钥签名的，不能使用！";
inline constexpr char kFileChangedBox[] = "升级文件的签名不符，不能使用！";
inline constexpr char kCommentChangedBox[] = "升级文件签名中的可信注释被改动过，不能使用！";
inline constexpr char kBusySelecting[] = "正在升级，请等待升级结束后再选择升级文件！";
inline constexpr char kUpToDateBox[] = "您的设备数据是最新版本，无需升级";
inline constexpr char kUpToDateLog[] = "设备数据是最新版本";
inline constexpr char kUpToDateLogLine[] = "设备数据是最新版本\r\n";

inline constexpr char kNoPortAtPress[] = "对不起，设备无法连线，请检查!";
inline constexpr char kNoFurtherPort[] = "设备无法连线，请检查!";
inline constexpr char kNoPortLog[] = "设备无法连线\r\n";
inline constexpr char kConnecting[] = "设备连线中...\r\n";

inline constexpr char kUpdatingProgram[] = "正在更新程序数据...\r\n";
inline constexpr char kUpdatingGps[] = "正在更新GPS数据...\r\n";

// The open port went away during a run: which port, where the run stopped, and the system's name
// of the port where it has one (last, since the log box shows the start of long lines).
inline constexpr char kPortLost[] = "串口 %1 已断开，升级停在%2%3\r\n";
inline constexpr char kPortSystemName[] = "（%1）";
inline constexpr char kStoppedAtBlock[] = "%1第 %2/%3 块";
inline constexpr char kStoppedAtVersion[] = "版本查询";
inline constexpr char kProgramSection[] = "程序数据";
inline constexpr char kGpsSection[] = "GPS数据";

inline constexpr char kNoResponseBox[] = "对不起，设备没有响应，请重新升级！";
inline constexpr char kNoResponseLog[] = "设备没有响应\r\n";
inline constexpr char kFailedBox[] = "对不起，升级失败，请重新升级！";
inline constexpr char kFailedLog[] = "升级失败";
inline constexpr char kSuccessBox[] = "恭喜你，升级成功了!";
inline constexpr char kSuccessLog[] = "升级成功";

inline constexpr char kPortStatusPrefix[] = "端口状态：";

// Every text above that tells a user of a failure or a refusal; the user's guide explains each (its
// troubleshooting page; tst_guide holds the two together).
inline constexpr const char* kFailureTexts[] = {
    kOpenFailed,    kFileTooSmall,   kFileDamaged,       kUnsignedBox,   kSignatureUnreadableBox,
    kUnknownKeyBox, kFileChangedBox, kCommentChangedBox, kBusySelecting, kUpToDateBox,
    kNoPortAtPress, kNoFurtherPort,  kNoPortLog,         kPortLost,      kNoResponseBox,
    kNoResponseLog, kFailedBox,      kFailedLog,
};

// The box that tells why a file cannot be used as a package.
inline const char* PackageErrorText(PackageError error) {
    switch (error) {
    case PackageError::TooSmall:
        return kFileTooSmall;
    case PackageError::Damaged:
        return kFileDamaged;
    case PackageError::Untrusted: // TrustRefusalText says which refusal
    case PackageError::CannotOpen:
    case PackageError::None:
        break;
    }
    return kOpenFailed;
}

// The box that tells why a package's signature does not let it be used.
inline const char* TrustRefusalText(TrustVerdict verdict) {
    switch (verdict) {
    case TrustVerdict::Unsigned:
        return kUnsignedBox;
    case TrustVerdict::UnknownKey:
        return kUnknownKeyBox;
    case TrustVerdict::FileChanged:
        return kFileChangedBox;
    case TrustVerdict::CommentChanged:
        return kCommentChangedBox;
    case TrustVerdict::UnreadableSignature:
    case TrustVerdict::Unchecked:
    case TrustVerdict::NoKeys:
    case TrustVerdict::Verified:
        break;
    }
    return kSignatureUnreadableBox;
}

} // namespace waypatch::texts
