// SPDX-License-Identifier: Apache-2.0
#pragma once
// The items both windows add to the window system's menu: 帮助, 多台升级 (from the upgrade window),
// 检查更新 and 更新设置, 关于. On Windows they go at the end of the system menu; X11 and Wayland have no system menu to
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
    const char* text; // UTF-8
    const char* objectName;
    std::function<void()> run;
};

inline constexpr unsigned kHelpCommand = 32;
inline constexpr unsigned kStationCommand = 48;
inline constexpr unsigned kAboutCommand = 16;
inline constexpr unsigned kCheckUpdateCommand = 64;
inline constexpr unsigned kUpdateSettingsCommand = 80;

class CWindowMenu {
public:
    // Adds `items` to `window`'s menu, in their order, and F1 for the help.
    void Install(QWidget* window, QList<MenuItem> items);
    // A system-menu command from the window's native events: true when it was one of the items.
    bool HandleSystemCommand(unsigned long long wParam) const;
    // The items as actions (the window's context menus show them).
    QList<QAction*> Actions() const { return m_actions; }

private:
    QList<MenuItem> m_items;
    QList<QAction*> m_actions;
};

// Opens the station window in a program of its own (the upgrade window stays as it is), with the
// package the upgrade window has chosen, if any.
void OpenStationWindow(const QString& package);

} // namespace waypatch::ui
