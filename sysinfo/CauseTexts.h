// SPDX-License-Identifier: Apache-2.0
#pragma once
// The words of the causes (sysinfo/Causes.h), as UTF-8. %1, %2, … are filled in with the port,
// the file, the block.
//
// The causes are written once, in Simplified Chinese, and translated in the catalogue waypatch
// (lang/Language.h) like the windows' other texts: a window and the command say them in their
// language, the record's `cause_zh` keeps them as written, and the record's `cause` and --json take
// their English translation (lang::English), which is the English these always had, so that old
// records and scripts that read them keep matching.

#include <QtGlobal>

namespace waypatch::causes {

// Why a package file cannot be used (the command's: the windows say the box of its kind).
inline constexpr char kNoSuchFile[] = QT_TRANSLATE_NOOP("waypatch", "%1：没有这个文件");
inline constexpr char kFolder[] = QT_TRANSLATE_NOOP("waypatch", "%1：是文件夹，不是升级文件");
inline constexpr char kCannotRead[] = QT_TRANSLATE_NOOP("waypatch", "%1：无法读取：%2");
inline constexpr char kTooSmall[] = QT_TRANSLATE_NOOP("waypatch", "%1：只有 %2 字节，比 %3 字节的文件头还短");
inline constexpr char kDamaged[] = QT_TRANSLATE_NOOP("waypatch", "%1：文件头不可能是对的：%2");
inline constexpr char kSectionTooLong[] = QT_TRANSLATE_NOOP("waypatch", "%1位于偏移 %2，长 %3 字节，超出了 2^31");
inline constexpr char kCannotUse[] = QT_TRANSLATE_NOOP("waypatch", "%1：无法使用");

// Why one port of the scan did not lead to the device; why a run ended.
inline constexpr char kNoAnswer[] = QT_TRANSLATE_NOOP("waypatch", "没有应答");
inline constexpr char kNoSuchPort[] = QT_TRANSLATE_NOOP("waypatch", "没有这个串口");
inline constexpr char kBusyBy[] = QT_TRANSLATE_NOOP("waypatch", "被其他程序占用：%1");
inline constexpr char kBusy[] = QT_TRANSLATE_NOOP("waypatch", "被其他程序占用");
inline constexpr char kNoPermission[] = QT_TRANSLATE_NOOP("waypatch", "没有访问权限。%1");
inline constexpr char kCannotOpen[] = QT_TRANSLATE_NOOP("waypatch", "无法打开");
inline constexpr char kNoPortAtAll[] =
    QT_TRANSLATE_NOOP("waypatch", "电脑上没有串口：请插好 USB 串口线，并确认已装好驱动");
// The same for the command and the record, which name the command's own ways to a port.
inline constexpr char kNoPortToTry[] =
    QT_TRANSLATE_NOOP("waypatch", "没有可以尝试的串口（见 waypatch-cli ports，或用 -p 给出一个）");
inline constexpr char kNoResponse[] = QT_TRANSLATE_NOOP("waypatch", "%1上的设备对%2发送 4 次都没有应答");
inline constexpr char kRefused[] = QT_TRANSLATE_NOOP("waypatch", "%1上的设备 4 次拒收%2");
inline constexpr char kPortLost[] = QT_TRANSLATE_NOOP("waypatch", "%1在%2时断开：串口线或 USB 转串口适配器被拔出");
inline constexpr char kInterrupted[] = QT_TRANSLATE_NOOP("waypatch", "%1在%2时被停止");
inline constexpr char kSignatureUnchecked[] = QT_TRANSLATE_NOOP("waypatch", "升级文件的签名没有经过检查");
inline constexpr char kUnsigned[] =
    QT_TRANSLATE_NOOP("waypatch", "本机已安装受信任的密钥，只接受带签名的升级文件，但没有找到签名文件 %1");
inline constexpr char kSignatureUnreadable[] = QT_TRANSLATE_NOOP("waypatch", "签名文件 %1 无法读取或已损坏（%2）");
inline constexpr char kUnknownKey[] = QT_TRANSLATE_NOOP("waypatch", "签名所用的密钥（ID %1）不是本机受信任的密钥");
inline constexpr char kFileChanged[] = QT_TRANSLATE_NOOP("waypatch", "升级文件的签名不符，文件可能被改动过");
inline constexpr char kCommentChanged[] = QT_TRANSLATE_NOOP("waypatch", "签名中的可信注释被改动过，签名文件 %1 不可信");
inline constexpr char kTrustRefused[] = QT_TRANSLATE_NOOP("waypatch", "未通过签名验证");
// What to do about a port this user may not open (Linux), after kNoPermission.
inline constexpr char kFixRootOnly[] =
    QT_TRANSLATE_NOOP("waypatch", "只有 root 能打开 %1：请以 root 身份运行（sudo），或用 udev 规则（如 waypatch "
                                  "软件包的 60-waypatch.rules）把它交给 dialout 组");
inline constexpr char kFixGroupMode[] = QT_TRANSLATE_NOOP("waypatch", "它所属的组 %1 也不能读写它：sudo chmod g+rw %2");
inline constexpr char kFixAccessList[] =
    QT_TRANSLATE_NOOP("waypatch", "您已在 %1 组中，却仍被拒绝：请用 getfacl %2 查看它的访问控制列表");
inline constexpr char kFixLogInAgain[] =
    QT_TRANSLATE_NOOP("waypatch", "您是在这次登录之后才加入 %1 组的：请注销后重新登录（或在终端里运行 newgrp %1）");
inline constexpr char kFixJoinGroup[] =
    QT_TRANSLATE_NOOP("waypatch", "请把当前用户加入 %1 组（sudo usermod -aG %1 $USER），然后注销并重新登录");
inline constexpr char kMissingBytes[] = QT_TRANSLATE_NOOP(
    "waypatch", "注意：升级文件比文件头所写的短 %1 字节，可能没有下载完整；缺少的部分将以 FF 填充发送。");

// On Windows: a USB-serial adapter that 设备管理器 shows with a problem (%1 its name there), which
// explains why no device answered; no adapter at all; only the computer's own port; a port held.
inline constexpr char kAdapterNoDriver[] = QT_TRANSLATE_NOOP(
    "waypatch", "%1 没有安装驱动程序（设备管理器中带黄色感叹号，代码 28）。请安装 %2 驱动程序后重新插上。");
inline constexpr char kAdapterPl2303[] = QT_TRANSLATE_NOOP(
    "waypatch",
    "%1 无法启动（设备管理器中带黄色感叹号，代码 10）：新版驱动程序不支持这块旧款或仿制的 PL2303 芯片。请从 "
    "Prolific 官网（www.prolific.com.tw）下载适合它的驱动程序，或换一根 CH340、CP210x 或 FTDI 芯片的线。");
inline constexpr char kAdapterCannotStart[] = QT_TRANSLATE_NOOP(
    "waypatch", "%1 无法启动（设备管理器中带黄色感叹号，代码 10）。请重新插上；仍然如此时，重新安装 %2 驱动程序。");
inline constexpr char kAdapterDisabled[] = QT_TRANSLATE_NOOP(
    "waypatch", "%1 已被禁用（设备管理器中带向下的箭头，代码 22）。请在设备管理器中右键点击它，选择“启用设备”。");
inline constexpr char kAdapterBlocked[] =
    QT_TRANSLATE_NOOP("waypatch", "%1 的驱动程序被 Windows 阻止（设备管理器中带黄色感叹号，代码 %2）。"
                                  "请从芯片厂商的官网下载并安装新版 %3 驱动程序。");
inline constexpr char kAdapterProblem[] = QT_TRANSLATE_NOOP(
    "waypatch", "%1 不能正常工作（设备管理器中带黄色感叹号，代码 %2）。请重新插上；仍然如此时，重新安装 %3 驱动程序。");
inline constexpr char kAdapterNoPort[] =
    QT_TRANSLATE_NOOP("waypatch", "%1 没有串口号。请重新插上；仍然如此时，重新安装 %2 驱动程序。");
inline constexpr char kNoAdapter[] =
    QT_TRANSLATE_NOOP("waypatch", "电脑上没有插 USB 转串口线（设备管理器中没有 USB 转串口适配器）。请插好线后再试。");
inline constexpr char kOnlyBuiltIn[] =
    QT_TRANSLATE_NOOP("waypatch", "%1 没有应答：这是电脑自带的串口，电脑上没有插 USB 转串口线。请插好线后再试。");
inline constexpr char kBusyClose[] =
    QT_TRANSLATE_NOOP("waypatch", "被其他程序占用：请关闭正在使用它的程序（如串口调试助手、手机助手）后再试");

// Only in English: for the command and the record, the longer forms of a few causes that a window
// says shorter above (the line error and whether the device must be upgraded again are the
// record's; where to get a driver follows Device Manager's own words, which doctor's Windows
// findings share; doctor's own are sysinfo/DoctorTexts.h's), and the command's warning of bytes
// past a package's end, which names the section and the file where kMissingBytes counts bytes.
inline constexpr char kEnPastEnd[] = "warning: %1 runs %2 bytes past the end of %3 (%4 bytes); they are sent as 0xFF. "
                                     "A truncated download is the usual cause.";
// The command alone, as --json's `fix` has always carried it: the Chinese names the group twice.
inline constexpr char kEnFixJoinGroup[] = "sudo usermod -aG %1 $USER, then log out and in again";
inline constexpr char kEnTrustRefused[] = "refused: %1";
inline constexpr char kEnNoDevice[] = "no device answered: %1";
inline constexpr char kEnPortLost[] = "%1: the port went away during %2%3";
inline constexpr char kEnInterrupted[] = "%1: stopped during %2; %3";
inline constexpr char kEnMustUpgradeAgain[] = "the device must be upgraded again";
inline constexpr char kEnNothingSent[] = "nothing of the package was sent yet";
// On Windows, what Device Manager shows of an adapter (%1 the adapter, %2 the problem code) and what
// to do (%1 the chip, %2 where to get its driver); both for doctor and, joined by ": ", for the cause.
inline constexpr char kEnAdapterNoDriver[] =
    "%1 has no driver: Device Manager shows it under Other devices with a yellow exclamation mark (code 28)";
inline constexpr char kEnAdapterCannotStart[] =
    "%1 cannot start: Device Manager shows it with a yellow exclamation mark (code 10, \"This device cannot start\")";
inline constexpr char kEnAdapterDisabled[] = "%1 is disabled: Device Manager shows it with a down arrow (code 22)";
inline constexpr char kEnAdapterBlocked[] =
    "%1 has a driver that Windows blocked: Device Manager shows it with a yellow exclamation mark (code %2)";
inline constexpr char kEnAdapterProblem[] =
    "%1 does not work: Device Manager shows it with a yellow exclamation mark (code %2)";
inline constexpr char kEnAdapterNoPort[] = "%1 works but has no COM port";
inline constexpr char kEnInstallDriver[] = "install the %1 driver from %2 (the user's guide, page connect.md, tells "
                                           "how), then unplug the cable and plug it in again";
inline constexpr char kEnPl2303Driver[] =
    "the current Prolific driver refuses this old or imitation PL2303 chip: install the driver for it from "
    "Prolific's own site, www.prolific.com.tw, or use a cable with a CH340, CP210x or FTDI chip";
inline constexpr char kEnReplugOrReinstall[] =
    "unplug the cable and plug it in again; if it stays so, install the %1 driver from %2 anew";
inline constexpr char kEnEnable[] = "in Device Manager, right-click it and choose Enable device";
inline constexpr char kEnNewDriver[] = "Windows blocks the driver installed: install the current %1 driver from %2";

// The causes above whose English translation the command and the record say as it is.
inline constexpr const char* kRecorded[] = {
    kNoSuchFile,     kFolder,
    kCannotRead,     kTooSmall,
    kDamaged,        kSectionTooLong,
    kCannotUse,      kNoAnswer,
    kNoSuchPort,     kBusyBy,
    kBusy,           kNoPermission,
    kCannotOpen,     kNoResponse,
    kRefused,        kSignatureUnchecked,
    kUnsigned,       kSignatureUnreadable,
    kUnknownKey,     kFileChanged,
    kCommentChanged, kFixRootOnly,
    kFixGroupMode,   kFixAccessList,
    kFixLogInAgain,  kNoPortToTry,
    kNoAdapter,      kOnlyBuiltIn,
    kBusyClose,
};

// Every cause above a user can be shown when something fails or is refused; the user's guide
// explains each (its troubleshooting page; tst_guide holds the two together).
inline constexpr const char* kChinese[] = {
    kNoAnswer,
    kNoSuchPort,
    kBusyBy,
    kBusy,
    kNoPermission,
    kCannotOpen,
    kNoPortAtAll,
    kNoResponse,
    kRefused,
    kPortLost,
    kInterrupted,
    kSignatureUnchecked,
    kUnsigned,
    kSignatureUnreadable,
    kUnknownKey,
    kFileChanged,
    kCommentChanged,
    kTrustRefused,
    kMissingBytes,
    kFixRootOnly,
    kFixGroupMode,
    kFixAccessList,
    kFixLogInAgain,
    kFixJoinGroup,
    kAdapterNoDriver,
    kAdapterPl2303,
    kAdapterCannotStart,
    kAdapterDisabled,
    kAdapterBlocked,
    kAdapterProblem,
    kAdapterNoPort,
    kNoAdapter,
    kOnlyBuiltIn,
    kBusyClose,
};
inline constexpr const char* kEnglish[] = {
    kEnPastEnd,        kEnFixJoinGroup,    kEnTrustRefused,       kEnNoDevice,        kEnPortLost,
    kEnInterrupted,    kEnAdapterNoDriver, kEnAdapterCannotStart, kEnAdapterDisabled, kEnAdapterBlocked,
    kEnAdapterProblem, kEnAdapterNoPort,   kEnInstallDriver,      kEnPl2303Driver,    kEnReplugOrReinstall,
    kEnEnable,         kEnNewDriver,
};

} // namespace waypatch::causes
