// SPDX-License-Identifier: Apache-2.0
#include "ui/WindowMenu.h"

#include "ui/HelpWindow.h"

#include <QCoreApplication>
#include <QProcess>
#include <QShortcut>
#include <QWidget>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#endif

namespace waypatch::ui {

void CWindowMenu::Install(QWidget* window, QList<MenuItem> items) {
    m_items = std::move(items);
    auto* help = new QShortcut(QKeySequence::HelpContents, window);
    help->setContext(Qt::WindowShortcut);
    QObject::connect(help, &QShortcut::activated, window, [window] { ShowGuide(window); });
#ifdef Q_OS_WIN
    HMENU menu = GetSystemMenu(reinterpret_cast<HWND>(window->winId()), FALSE);
    if (!menu)
        return;
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    for (const MenuItem& item : m_items) {
        const std::wstring text = QString::fromUtf8(item.text).toStdWString();
        AppendMenuW(menu, MF_STRING, item.command, text.c_str());
    }
#else
    for (const MenuItem& item : m_items) {
        auto* action = new QAction(QString::fromUtf8(item.text), window);
        action->setObjectName(QString::fromLatin1(item.objectName));
        QObject::connect(action, &QAction::triggered, window, item.run);
        window->addAction(action);
        m_actions << action;
    }
#endif
}

bool CWindowMenu::HandleSystemCommand(unsigned long long wParam) const {
    for (const MenuItem& item : m_items) {
        if ((wParam & 0xFFF0) == item.command) {
            item.run();
            return true;
        }
    }
    return false;
}

void OpenStationWindow(const QString& package) {
    QStringList args{QStringLiteral("--station")};
    if (!package.isEmpty())
        args << QStringLiteral("--") << package;
    QProcess::startDetached(QCoreApplication::applicationFilePath(), args);
}

} // namespace waypatch::ui
