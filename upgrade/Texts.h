// SPDX-License-Identifier: Apache-2.0
#pragma once
// Every text the upgrade shows, as UTF-8. "\r\n" ends a log line; texts without it are continued
// on the same line by the next one.

#include "package/Package.h"

#include <QtGlobal>

namespace waypatch::texts {

inline constexpr char kTitle[] = QT_TRANSLATE_NOOP("waypatch", "GPS行车安全警示器升级工具");

inline constexpr char kFirstPrompt[] = QT_TRANSLATE_NOOP("waypatch", "请点击\"选择升级文件\"按钮读取升级文件\r\n");
inline constexpr char kSecondPrompt[] = QT_TRANSLATE_NOOP("waypatch", "请点击\"升级\"按钮开始升级\r\n");

inline constexpr char kFileFilter[] = QT_TRANSLATE_NOOP(
    "waypatch", "压缩文件(*.dat)|*.dat|压缩文件(*.rar)|*.rar|压缩文件(*.pkg)|*.pkg|所有文件(*.*)|*.*|");

inline constexpr char kOpenFailed[] = QT_TRANSLATE_NOOP("waypatch", "打开升级文件失败！");
inline constexpr char kFileTooSmall[] = QT_TRANSLATE_NOOP("waypatch", "选择的文件太小，不是升级文件！");
inline constexpr char kFileDamaged[] = QT_TRANSLATE_NOOP("waypatch", "升级文件已损坏，不是有效的升级文件！");
// A package its signature does not let be sent, once a trusted key is installed.
inline constexpr char kUnsignedBox[] = QT_TRANSLATE_NOOP("waypatch", "升级文件没有签名，不能使用！");
inline constexpr char kSignatureUnreadableBox[] = QT_TRANSLATE_NOOP("waypatch", "升级文件的签名无法读取，不能使用！");
inline constexpr char kUnknownKeyBox[] = QT_TRANSLATE_NOOP("waypatch", "升级文件不是由受信任的密钥签名的，不能使用！");
inline constexpr char kFileChangedBox[] = QT_TRANSLATE_NOOP("waypatch", "升级文件的签名不符，不能使用！");
inline constexpr char kCommentChangedBox[] =
    QT_TRANSLATE_NOOP("waypatch", "升级文件签名中的可信注释被改动过，不能使用！");
inline constexpr char kBusySelecting[] = QT_TRANSLATE_NOOP("waypatch", "正在升级，请等待升级结束后再选择升级文件！");
inline constexpr char kUpToDateBox[] = QT_TRANSLATE_NOOP("waypatch", "您的设备数据是最新版本，无需升级");
inline constexpr char kUpToDateLog[] = QT_TRANSLATE_NOOP("waypatch", "设备数据是最新版本");
inline constexpr char kUpToDateLogLine[] = QT_TRANSLATE_NOOP("waypatch", "设备数据是最新版本\r\n");

inline constexpr char kNoPortAtPress[] = QT_TRANSLATE_NOOP("waypatch", "对不起，设备无法连线，请检查!");
inline constexpr char kNoFurtherPort[] = QT_TRANSLATE_NOOP("waypatch", "设备无法连线，请检查!");
inline constexpr char kNoPortLog[] = QT_TRANSLATE_NOOP("waypatch", "设备无法连线\r\n");
inline constexpr char kConnecting[] = QT_TRANSLATE_NOOP("waypatch", "设备连线中...\r\n");

inline constexpr char kUpdatingProgram[] = QT_TRANSLATE_NOOP("waypatch", "正在更新程序数据...\r\n");
inline constexpr char kUpdatingGps[] = QT_TRANSLATE_NOOP("waypatch", "正在更新GPS数据...\r\n");

// The open port went away during a run: which port, where the run stopped, and the system's name
// of the port where it has one (last, since the log box shows the start of long lines).
inline constexpr char kPortLost[] = QT_TRANSLATE_NOOP("waypatch", "串口 %1 已断开，升级停在%2%3\r\n");
inline constexpr char kPortSystemName[] = QT_TRANSLATE_NOOP("waypatch", "（%1）");
inline constexpr char kStoppedAtBlock[] = QT_TRANSLATE_NOOP("waypatch", "%1第 %2/%3 块");
inline constexpr char kStoppedAtVersion[] = QT_TRANSLATE_NOOP("waypatch", "版本查询");
inline constexpr char kProgramSection[] = QT_TRANSLATE_NOOP("waypatch", "程序数据");
inline constexpr char kGpsSection[] = QT_TRANSLATE_NOOP("waypatch", "GPS数据");

inline constexpr char kNoResponseBox[] = QT_TRANSLATE_NOOP("waypatch", "对不起，设备没有响应，请重新升级！");
inline constexpr char kNoResponseLog[] = QT_TRANSLATE_NOOP("waypatch", "设备没有响应\r\n");
inline constexpr char kFailedBox[] = QT_TRANSLATE_NOOP("waypatch", "对不起，升级失败，请重新升级！");
inline constexpr char kFailedLog[] = QT_TRANSLATE_NOOP("waypatch", "升级失败");
inline constexpr char kSuccessBox[] = QT_TRANSLATE_NOOP("waypatch", "恭喜你，升级成功了!");
inline constexpr char kSuccessLog[] = QT_TRANSLATE_NOOP("waypatch", "升级成功");

inline constexpr char kPortStatusPrefix[] = QT_TRANSLATE_NOOP("waypatch", "端口状态：");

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
