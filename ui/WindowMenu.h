// SPDX-License-Identifier: Apache-2.0
#pragma once
// The items both windows add to the window system's menu: the language (语言 / 語言 / Language,
// named in all three so that it is found in any), 帮助, 多台升级 (from the upgrade window), 检查更新
// and 更新设置, 关于. On Windows they go at the end of the system menu; X11 and Wayland have no system menu to
// extend, so there they are actions of the window that its context menus show. F1 opens the help
// everywhere.

#include <QAction>
#include <QList>
#include <QString>

#include <functional>

class QWidget;

namespace waypatch::ui {

// A system-menu command id; the window system keeps the low four bits of system commands.
struct MenuItem {
    unsigned command;
    const char* text; // UTF-8, marked for translation (context "waypatch")
    const char* objectName;
    std::function<void()> run;
};

inline constexpr unsigned kHelpCommand = 32;
inline constexpr unsigned kStationCommand = 48;
inline constexpr unsigned kAboutCommand = 16;
// The language submenu's choices: 跟随系统, 简体中文, 繁體中文, English.
inline constexpr unsigned kLanguageCommands[] = {64, 80, 96, 112};
// The submenu's own title, the same in every language.
inline constexpr char kLanguageMenu[] = "语言 / 語言 / Language";
inline constexpr unsigned kCheckUpdateCommand = 128;
inline constexpr unsigned kUpdateSettingsCommand = 144;

class CWindowMenu {
public:
    // Adds the language submenu and `items` to `window`'s menu, in their order, and F1 for the help.
    void Install(QWidget* window, QList<MenuItem> items);
    // Says the items again in the language now installed, and ticks the language chosen.
    void Retranslate();
    // A system-menu command from the window's native events: true when it was one of the items.
    bool HandleSystemCommand(unsigned long long wParam) const;
    // The items as actions (the window's context menus show them).
    QList<QAction*> Actions() const { return m_actions; }

private:
    QWidget* m_window = nullptr;
    QList<MenuItem> m_items;
    QList<QAction*> m_actions;
    QList<QAction*> m_languageActions;
};

// Opens the station window in a program of its own (the upgrade window stays as it is), with the
// package the upgrade window has chosen, if any.
void OpenStationWindow(const QString& package);

} // namespace waypatch::ui
