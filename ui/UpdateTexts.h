// SPDX-License-Identifier: Apache-2.0
#pragma once
// The windows' texts of the vendor's feed, as UTF-8: the one line of the update bar, its button,
// the menu's items and 更新设置. Why a check or a download stopped is the library's
// (update/UpdateTexts.h).

namespace waypatch::texts {

inline constexpr char kCheckUpdateItem[] = "检查更新(&U)";
inline constexpr char kUpdateSettingsItem[] = "更新设置(&O)...";

// The bar's line. %1 the feed's version text, %2 its date (both as the feed wrote them).
inline constexpr char kNewPackage[] = "有新的升级文件 %1（%2）";
inline constexpr char kNewPackageNoDate[] = "有新的升级文件 %1";
inline constexpr char kDownloadButton[] = "下载并选用";
inline constexpr char kChooseButton[] = "选用"; // the library has it already
inline constexpr char kStationSwitchButton[] = "切换到新版本";
inline constexpr char kCancelButton[] = "取消";
inline constexpr char kChecking[] = "正在检查更新…";
inline constexpr char kDownloading[] = "正在下载 %1…";
inline constexpr char kChosenCurrent[] = "已选用更新源的最新升级文件 %1";
inline constexpr char kUpToDate[] = "更新源的最新升级文件是 %1，已选用";
inline constexpr char kNothingNewer[] = "更新源没有比所选的更新的升级文件（最新为 %1）";
// Offline or a server that does not answer: one quiet line; the next check by itself is the next day's.
inline constexpr char kOffline[] = "暂时无法连接更新源，可稍后用“检查更新”再试";
inline constexpr char kRefused[] = "更新未完成：%1";
inline constexpr char kNotChosen[] = "下载的升级文件未能选用，仍使用原来的升级文件";

// 更新设置.
inline constexpr char kSettingsTitle[] = "更新设置";
inline constexpr char kSettingsAddress[] = "更新源地址：";
inline constexpr char kSettingsHint[] =
    "供应商提供的地址：网址（http:// 或 https://）或文件夹。留空则不检查更新。每天最多自动检查一次。";
inline constexpr char kSettingsFromFile[] = "未填写时使用供应商安装的地址：%1";
inline constexpr char kSettingsNotSaved[] = "更新设置无法保存到 %1";
inline constexpr char kSettingsFromEnvironment[] = "环境变量 WAYPATCH_FEED 已指定地址，它优先于这里的设置：%1";

// Every text above a user can be shown when an update stops; the user's guide explains each (its
// 在线更新 page).
inline constexpr const char* kUpdateLineTexts[] = {kOffline, kRefused, kNotChosen, kSettingsNotSaved};

} // namespace waypatch::texts
