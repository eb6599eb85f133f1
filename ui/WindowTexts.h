// SPDX-License-Identifier: Apache-2.0
#pragma once
// The windows' own texts of failures and of the questions asked before something is lost, as
// UTF-8; the engine's are in upgrade/Texts.h, the causes in sysinfo/CauseTexts.h. %n is a count of
// devices (lang::Tr(text, n): English says "1 device", "2 devices").

#include <QtGlobal>

namespace waypatch::texts {

inline constexpr char kRedoQuestion[] =
    QT_TRANSLATE_NOOP("waypatch", "%1 上的设备刚刚已升级成功。确定要再升级一次吗？");
inline constexpr char kRecordProblem[] = QT_TRANSLATE_NOOP(
    "waypatch", "记录文件 %1 无法写入（%2）。在它能写入之前，不会开始新的升级；已完成的结果暂存在内存中。");
inline constexpr char kRecordKept[] = QT_TRANSLATE_N_NOOP("waypatch", "目前暂存 %n 台设备的结果，能写入时依次写入。");
inline constexpr char kRecordLost[] = QT_TRANSLATE_N_NOOP(
    "waypatch", "记录文件 %1 仍无法写入（%2）。以下 %n 台设备的结果没有记入记录，请另行记下（详细信息中每台一行）。");
inline constexpr char kExportFailed[] = QT_TRANSLATE_NOOP("waypatch", "无法导出到 %1：%2");
inline constexpr char kCloseQuestion[] =
    QT_TRANSLATE_N_NOOP("waypatch", "还有 %n 台设备正在升级。现在关闭会中断升级，这些设备需要重新升级。确定要关闭吗？");
inline constexpr char kGuideMissing[] =
    QT_TRANSLATE_NOOP("waypatch", "找不到用户指南：它应在程序所在的文件夹里（guide 文件夹）。请重新安装本程序。");
inline constexpr char kPortsNotFound[] = QT_TRANSLATE_NOOP("waypatch", "找不到所给的串口：%1");
// A port of the search this user may not open, said in the upgrade window's log at once (Linux).
inline constexpr char kNoPermissionLine[] = QT_TRANSLATE_NOOP("waypatch", "无法打开串口 %1：%2\r\n");
// Before the upgrade window ends a transfer (Escape, the close box).
inline constexpr char kQuitDuringTransfer[] =
    QT_TRANSLATE_NOOP("waypatch", "正在升级，现在退出会使设备无法正常工作。确定要退出吗？");
// The windows' command line (a shortcut's target edited by hand).
inline constexpr char kMissingValue[] = QT_TRANSLATE_NOOP("waypatch", "%1 后面缺少参数");
inline constexpr char kOnePackageOnly[] = QT_TRANSLATE_NOOP("waypatch", "只能给出一个升级文件：%1");
inline constexpr char kUnknownArgument[] = QT_TRANSLATE_NOOP("waypatch", "无法识别的参数：%1");
inline constexpr char kStationOnly[] =
    QT_TRANSLATE_NOOP("waypatch", "--auto、--record 和 -p 只用于多台升级（--station）");

// Every text above a user can be shown when something fails or is refused, or before a run is
// lost; the user's guide explains each (its troubleshooting page; tst_guide holds the two together).
inline constexpr const char* kWindowFailureTexts[] = {
    kRedoQuestion,  kRecordProblem,  kRecordKept,      kRecordLost,       kExportFailed,
    kCloseQuestion, kGuideMissing,   kPortsNotFound,   kNoPermissionLine, kQuitDuringTransfer,
    kMissingValue,  kOnePackageOnly, kUnknownArgument, kStationOnly,
};

} // namespace waypatch::texts
