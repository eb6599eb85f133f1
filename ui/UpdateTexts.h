// SPDX-License-Identifier: Apache-2.0
#pragma once
// The windows' texts of the vendor's feed, as UTF-8: the one line of the update bar, its button,
// the menu's items and 更新设置. Why a check or a download stopped is the library's
// (update/UpdateTexts.h). Marked for translation: said with lang::Tr() where shown.

#include <QtGlobal>

namespace waypatch::texts {

inline constexpr char kCheckUpdateItem[] = QT_TRANSLATE_NOOP("waypatch", "检查更新(&U)");
inline constexpr char kUpdateSettingsItem[] = QT_TRANSLATE_NOOP("waypatch", "更新设置(&O)...");

// The bar's line. %1 the feed's version text, %2 its date (both as the feed wrote them).
inline constexpr char kNewPackage[] = QT_TRANSLATE_NOOP("waypatch", "有新的升级文件 %1（%2）");
inline constexpr char kNewPackageNoDate[] = QT_TRANSLATE_NOOP("waypatch", "有新的升级文件 %1");
inline constexpr char kDownloadButton[] = QT_TRANSLATE_NOOP("waypatch", "下载并选用");
inline constexpr char kChooseButton[] = QT_TRANSLATE_NOOP("waypatch", "选用"); // the library has it already
inline constexpr char kStationSwitchButton[] = QT_TRANSLATE_NOOP("waypatch", "切换到新版本");
inline constexpr char kCancelButton[] = QT_TRANSLATE_NOOP("waypatch", "取消");
inline constexpr char kChecking[] = QT_TRANSLATE_NOOP("waypatch", "正在检查更新…");
inline constexpr char kDownloading[] = QT_TRANSLATE_NOOP("waypatch", "正在下载 %1…");
inline constexpr char kChosenCurrent[] = QT_TRANSLATE_NOOP("waypatch", "已选用更新源的最新升级文件 %1");
inline constexpr char kUpToDate[] = QT_TRANSLATE_NOOP("waypatch", "更新源的最新升级文件是 %1，已选用");
inline constexpr char kNothingNewer[] = QT_TRANSLATE_NOOP("waypatch", "更新源没有比所选的更新的升级文件（最新为 %1）");
// Offline or a server that does not answer: one quiet line; the next check by itself is the next day's.
inline constexpr char kOffline[] = QT_TRANSLATE_NOOP("waypatch", "暂时无法连接更新源，可稍后用“检查更新”再试");
inline constexpr char kRefused[] = QT_TRANSLATE_NOOP("waypatch", "更新未完成：%1");
inline constexpr char kNotChosen[] = QT_TRANSLATE_NOOP("waypatch", "下载的升级文件未能选用，仍使用原来的升级文件");

// 更新设置.
inline constexpr char kSettingsTitle[] = QT_TRANSLATE_NOOP("waypatch", "更新设置");
inline constexpr char kSettingsAddress[] = QT_TRANSLATE_NOOP("waypatch", "更新源地址：");
inline constexpr char kSettingsHint[] = QT_TRANSLATE_NOOP(
    "waypatch", "供应商提供的地址：网址（http:// 或 https://）或文件夹。留空则不检查更新。每天最多自动检查一次。");
inline constexpr char kSettingsFromFile[] = QT_TRANSLATE_NOOP("waypatch", "未填写时使用供应商安装的地址：%1");
inline constexpr char kSettingsNotSaved[] = QT_TRANSLATE_NOOP("waypatch", "更新设置无法保存到 %1");
inline constexpr char kSettingsFromEnvironment[] =
    QT_TRANSLATE_NOOP("waypatch", "环境变量 WAYPATCH_FEED 已指定地址，它优先于这里的设置：%1");

// Every text above a user can be shown when an update stops; the user's guide explains each (its
// 在线更新 page).
inline constexpr const char* kUpdateLineTexts[] = {kOffline, kRefused, kNotChosen, kSettingsNotSaved};

} // namespace waypatch::texts
