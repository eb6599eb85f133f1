// SPDX-License-Identifier: Apache-2.0
// Windows only: the items of the main window's system menu. They are there, after a separator and
// the language submenu, About last, with their texts and command ids, and the system command
// opens the About box through the window procedure without touching the window's state. Needs the
// windows platform (no offscreen window has a system menu): scripts/test-windows.sh runs it under
// wine with a display.

#include "ui/AboutDialog.h"
#include "ui/UpdaterDialog.h"
#include "ui/WindowMenu.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <qt_windows.h>

using waypatch::ui::CUpdaterDialog;
using waypatch::ui::kAboutCommand;
using waypatch::ui::kCheckUpdateCommand;
using waypatch::ui::kHelpCommand;
using waypatch::ui::kStationCommand;
using waypatch::ui::kUpdateSettingsCommand;

class TestSystemMenu : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void ourItemsFollowASeparatorWithAboutLast();
    void aboutCommandOpensTheAboutBox_data();
    void aboutCommandOpensTheAboutBox();
};

void TestSystemMenu::initTestCase() {
    if (QGuiApplication::platformName() != QLatin1String("windows"))
        QSKIP("needs the windows platform");
}

void TestSystemMenu::ourItemsFollowASeparatorWithAboutLast() {
    CUpdaterDialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    HMENU menu = GetSystemMenu(reinterpret_cast<HWND>(dialog.winId()), FALSE);
    QVERIFY(menu);
    const int count = GetMenuItemCount(menu);
    const QList<std::pair<UINT, QString>> items{
        {kHelpCommand, QString::fromUtf8("帮助(&H)\tF1")},
        {kStationCommand, QString::fromUtf8("多台升级(&S)...")},
        {kCheckUpdateCommand, QString::fromUtf8("检查更新(&U)")},
        {kUpdateSettingsCommand, QString::fromUtf8("更新设置(&O)...")},
        {kAboutCommand, QString::fromUtf8("关于 Waypatch(&A)...")},
    };
    const int first = count - int(items.size());
    QVERIFY(first >= 2);
    // The separator, then the language submenu, named in all three languages, its choices each
    // in its own language.
    QVERIFY(GetMenuState(menu, first - 2, MF_BYPOSITION) & MF_SEPARATOR);
    HMENU languages = GetSubMenu(menu, first - 1);
    QVERIFY(languages);
    wchar_t title[64] = {};
    QVERIFY(GetMenuStringW(menu, first - 1, title, 64, MF_BYPOSITION) > 0);
    QCOMPARE(QString::fromWCharArray(title), QString::fromUtf8(waypatch::ui::kLanguageMenu));
    const QStringList choices{QString::fromUtf8("跟随系统"), QString::fromUtf8("简体中文"),
                              QString::fromUtf8("繁體中文"), QStringLiteral("English")};
    QCOMPARE(GetMenuItemCount(languages), int(choices.size()));
    for (int i = 0; i < choices.size(); ++i) {
        QCOMPARE(GetMenuItemID(languages, i), waypatch::ui::kLanguageCommands[i]);
        wchar_t text[64] = {};
        QVERIFY(GetMenuStringW(languages, i, text, 64, MF_BYPOSITION) > 0);
        QCOMPARE(QString::fromWCharArray(text), choices[i]);
    }
    for (int i = 0; i < items.size(); ++i) {
        QCOMPARE(GetMenuItemID(menu, first + i), items[i].first);
        wchar_t text[64] = {};
        QVERIFY(GetMenuStringW(menu, items[i].first, text, 64, MF_BYCOMMAND) > 0);
        QCOMPARE(QString::fromWCharArray(text), items[i].second);
    }
}

void TestSystemMenu::aboutCommandOpensTheAboutBox_data() {
    QTest::addColumn<WPARAM>("command");
    QTest::newRow("the item's id") << WPARAM(kAboutCommand);
    // The window system may use the low four bits of a system command.
    QTest::newRow("with the low bits set") << WPARAM(kAboutCommand | 0x3);
}

void TestSystemMenu::aboutCommandOpensTheAboutBox() {
    QFETCH(WPARAM, command);
    CUpdaterDialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QString logBefore = dialog.Engine().State().log;
    const bool upgradeBefore = dialog.findChild<QPushButton*>(QStringLiteral("1012"))->isEnabled();

    bool seen = false;
    QTimer::singleShot(0, &dialog, [&] {
        auto* about = qobject_cast<waypatch::ui::CAboutDialog*>(QApplication::activeModalWidget());
        QVERIFY(about);
        seen = true;
        QCOMPARE(about->windowTitle(), QString::fromUtf8("关于 Waypatch"));
        about->reject();
    });
    // Sent as the menu sends it: through the window procedure, returning when the box is closed.
    SendMessageW(reinterpret_cast<HWND>(dialog.winId()), WM_SYSCOMMAND, command, 0);
    QVERIFY(seen);

    QCOMPARE(dialog.Engine().State().log, logBefore);
    QCOMPARE(dialog.findChild<QPushButton*>(QStringLiteral("1012"))->isEnabled(), upgradeBefore);
    QVERIFY(dialog.isVisible());
}

QTEST_MAIN(TestSystemMenu)
#include "tst_systemmenu.moc"
