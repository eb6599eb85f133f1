// SPDX-License-Identifier: Apache-2.0
#pragma once
// The words of the causes (sysinfo/Causes.h), as UTF-8: in Chinese for the windows, in English for
// the command and its records. %1, %2, … are filled in with the port, the file, the block.

namespace waypatch::causes {

// Why one port of the scan did not lead to the device; why a run ended.
inline constexpr char kNoAnswer[] = "没有应答";
// Shown for PortTrial::Missing. A number the scan tried with no port behind it is dropped from the
// list before this text is reached.
inline constexpr char kNoSuchPort[] = "没有这个串口";
// %1 is the list of holders from HoldersText. When a second look finds no holder to report, kBusy
// stands in, so no sentence ends in an empty name.
inline constexpr char kBusyBy[] = "被其他程序占用：%1";
inline constexpr char kBusy[] = "被其他程序占用";
// %1 is the advice from PermissionFix. It follows the full stop as a sentence of its own, so the
// kFix texts are written to stand alone.
inline constexpr char kNoPermission[] = "没有访问权限。%1";
inline constexpr char kCannotOpen[] = "无法打开";
inline constexpr char kNoPortAtAll[] = "电脑上没有串口：请插好 USB 串口线，并确认已装好驱动";
// %1 is the port and %2 the place from WhereText. The 4 is part of the words, not an argument: if
// the number of transmissions changes, this text, kRefused, kEnNoResponse and kEnRefused must
// change with it.
inline constexpr char kNoResponse[] = "%1上的设备对%2发送 4 次都没有应答";
inline constexpr char kRefused[] = "%1上的设备 4 次拒收%2";
// No space follows %1, because Before() adds one where the port's name needs it. "COM23" gives
// "COM23 在…", and a name ending in a full-width bracket runs straight on.
inline constexpr char kPortLost[] = "%1在%2时断开：串口线或 USB 转串口适配器被拔出";
inline constexpr char kInterrupted[] = "%1在%2时被停止";
inline constexpr char kSignatureUnchecked[] = "升级文件的签名没有经过检查";
inline constexpr char kUnsigned[] = "本机已安装受信任的密钥，只接受带签名的升级文件，但没有找到签名文件 %1";
// %1 is the signature's path, %2 the problem the check reported, which is put in as it is for both
// languages.
inline constexpr char kSignatureUnreadable[] = "签名文件 %1 无法读取或已损坏（%2）";
inline constexpr char kUnknownKey[] = "签名所用的密钥（ID %1）不是本机受信任的密钥";
inline constexpr char kFileChanged[] = "升级文件的签名不符，文件可能被改动过";
inline constexpr char kCommentChanged[] = "签名中的可信注释被改动过，签名文件 %1 不可信";
// Stands alone, while kEnTrustRefused takes the cause as %1. A Chinese view that wants the cause
// has to ask TrustCause for it.
inline constexpr char kTrustRefused[] = "未通过签名验证";
// What to do about a port this user may not open (Linux), after kNoPermission.
inline constexpr char kFixRootOnly[] = "只有 root 能打开 %1：请以 root 身份运行（sudo），或用 udev 规则（如 waypatch "
                                       "软件包的 60-waypatch.rules）把它交给 dialout 组";
// %1 is the group and %2 the device file, so the command can be copied as shown. Swapping the two
// would give a chmod on the group's name.
inline constexpr char kFixGroupMode[] = "它所属的组 %1 也不能读写它：sudo chmod g+rw %2";
inline constexpr char kFixAccessList[] = "您已在 %1 组中，却仍被拒绝：请用 getfacl %2 查看它的访问控制列表";
// %1 stands here twice. QString::arg replaces every occurrence of the lowest marker, so one
// argument fills both.
inline constexpr char kFixLogInAgain[] =
    "您是在这次登录之后才加入 %1 组的：请注销后重新登录（或在终端里运行 newgrp %1）";
// $USER is left for the user's shell to fill in; only the %1 markers are replaced here.
inline constexpr char kFixJoinGroup[] = "请把当前用户加入 %1 组（sudo usermod -aG %1 $USER），然后注销并重新登录";
// %1 is a total for the whole file, where kEnPastEnd speaks of one section at a time.
inline constexpr char kMissingBytes[] =
    "注意：升级文件比文件头所写的短 %1 字节，可能没有下载完整；缺少的部分将以 FF 填充发送。";

inline constexpr char kEnNoSuchFile[] = "%1: no such file";
inline constexpr char kEnFolder[] = "%1: is a folder, not a package file";
inline constexpr char kEnCannotRead[] = "%1: cannot be read: %2";
inline constexpr char kEnTooSmall[] = "%1: %2 bytes, shorter than the %3-byte header";
// %2 is one or two kEnSectionTooLong fragments, joined with "; ".
inline constexpr char kEnDamaged[] = "%1: the header cannot be right: %2";
// A fragment for kEnDamaged, not a message of its own, so kEnglish does not list it.
inline constexpr char kEnSectionTooLong[] = "%1 at offset %2, %3 bytes, reaches past 2^31";
inline constexpr char kEnCannotUse[] = "%1: cannot be used";
// %1 is the section, %2 the bytes missing, %3 the file's name without its folder and %4 the file's
// size. PackageWarnings fills them in this order.
inline constexpr char kEnPastEnd[] = "warning: %1 runs %2 bytes past the end of %3 (%4 bytes); they are sent as 0xFF. "
                                     "A truncated download is the usual cause.";
inline constexpr char kEnSignatureUnchecked[] = "the package's signature was not checked";
inline constexpr char kEnUnsigned[] = "a trusted key is installed and the package is not signed: %1 is missing";
inline constexpr char kEnSignatureUnreadable[] = "the signature %1 cannot be read: %2";
inline constexpr char kEnUnknownKey[] = "signed with key %1, which is not a trusted key here";
inline constexpr char kEnFileChanged[] = "the signature does not match the package: the file may have been changed";
inline constexpr char kEnCommentChanged[] = "the trusted comment of %1 was changed after signing";
inline constexpr char kEnTrustRefused[] = "refused: %1";
inline constexpr char kEnNoAnswer[] = "no answer";
inline constexpr char kEnNoSuchPort[] = "no such port";
// %1 is StateText's description of the port; kEnBusyUnknown is used when the second look no longer
// finds the port in use.
inline constexpr char kEnBusy[] = "busy, %1";
inline constexpr char kEnBusyUnknown[] = "busy, another program has it open";
inline constexpr char kEnNoPermission[] = "no permission: %1";
inline constexpr char kEnCannotOpen[] = "cannot be opened";
inline constexpr char kEnNoPortAtAll[] = "there is no serial port to try (see waypatch-cli ports, or give one with -p)";
inline constexpr char kEnFixRootOnly[] =
    "only root may open %1: run as root (sudo), or give it to group dialout with a "
    "udev rule such as the waypatch package's 60-waypatch.rules";
inline constexpr char kEnFixGroupMode[] = "its group %1 may not read and write it either: sudo chmod g+rw %2";
inline constexpr char kEnFixAccessList[] =
    "you are in group %1 and still refused: look at the access list with getfacl %2";
inline constexpr char kEnFixLogInAgain[] =
    "you were added to group %1 after this login began: log out and in again (or run newgrp %1 in this shell)";
inline constexpr char kEnFixJoinGroup[] = "sudo usermod -aG %1 $USER, then log out and in again";
// %1 lists each port worth naming with its own reason, such as "COM5: no answer; COM6: no such
// port".
inline constexpr char kEnNoDevice[] = "no device answered: %1";
inline constexpr char kEnNoResponse[] = "%1: no answer to %2 after 4 transmissions";
inline constexpr char kEnRefused[] = "%1: the device refused %2 four times";
// %3 is either empty or a bracketed line error that brings its own leading space, so none is
// written between %2 and %3.
inline constexpr char kEnPortLost[] = "%1: the port went away during %2%3";
// %3 is one of the next two fragments, chosen by whether a section was being sent when the run
// stopped.
inline constexpr char kEnInterrupted[] = "%1: stopped during %2; %3";
inline constexpr char kEnMustUpgradeAgain[] = "the device must be upgraded again";
inline constexpr char kEnNothingSent[] = "nothing of the package was sent yet";

// Every cause above a user can be shown when something fails or is refused; the user's guide
// explains each (its troubleshooting page; tst_guide holds the two together).
inline constexpr const char* kChinese[] = {
    kNoAnswer,     kNoSuchPort,          kBusyBy,       kBusy,          kNoPermission,   kCannotOpen,
    kNoPortAtAll,  kNoResponse,          kRefused,      kPortLost,      kInterrupted,    kSignatureUnchecked,
    kUnsigned,     kSignatureUnreadable, kUnknownKey,   kFileChanged,   kCommentChanged, kTrustRefused,
    kMissingBytes, kFixRootOnly,         kFixGroupMode, kFixAccessList, kFixLogInAgain,  kFixJoinGroup,
};
// Not parallel to kChinese: index 0 is kEnNoSuchFile here and kNoAnswer there, so the two must not
// be paired by index. A new text has to be added by hand, since nothing here collects them.
inline constexpr const char* kEnglish[] = {
    kEnNoSuchFile,   kEnFolder,      kEnCannotRead,         kEnTooSmall,      kEnDamaged,
    kEnCannotUse,    kEnPastEnd,     kEnSignatureUnchecked, kEnUnsigned,      kEnSignatureUnreadable,
    kEnUnknownKey,   kEnFileChanged, kEnCommentChanged,     kEnTrustRefused,  kEnNoAnswer,
    kEnNoSuchPort,   kEnBusy,        kEnBusyUnknown,        kEnNoPermission,  kEnCannotOpen,
    kEnNoPortAtAll,  kEnNoDevice,    kEnNoResponse,         kEnRefused,       kEnPortLost,
    kEnInterrupted,  kEnFixRootOnly, kEnFixGroupMode,       kEnFixAccessList, kEnFixLogInAgain,
    kEnFixJoinGroup,
};

} // namespace waypatch::causes
