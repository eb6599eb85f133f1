// SPDX-License-Identifier: Apache-2.0
#include "ui/WindowMenu.h"
#include "lang/Language.h"

#include "ui/HelpWindow.h"
#include "ui/Translations.h"

#include <QActionGroup>
#include <QCoreApplication>
#include <QMenu>
#include <QProcess>
#include <QShortcut>
#include <QWidget>

#include <optional>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#endif

namespace waypatch::ui {

namespace {

constexpr char kFollowSystem[] = QT_TRANSLATE_NOOP("waypatch", "跟随系统");

// The choices in the submenu's order: the system's language, then each language by its own name.
const std::optional<lang::Language> kChoices[] = {std::nullopt, lang::Language::SimplifiedChinese,
                                                  lang::Language::TraditionalChinese, lang::Language::English};

QString ChoiceText(const std::optional<lang::Language>& choice) {
    return choice ? lang::OwnName(*choice) : lang::Tr(kFollowSystem);
}

#ifdef Q_OS_WIN
HMENU LanguagePopup(HMENU menu) {
    const int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        if (HMENU popup = GetSubMenu(menu, i); popup && GetMenuItemID(popup, 0) == kLanguageCommands[0])
            return popup;
    }
    return nullptr;
}
#endif

} // namespace

void CWindowMenu::Install(QWidget* window, QList<MenuItem> items) {
    m_window = window;
    m_items = std::move(items);
    auto* help = new QShortcut(QKeySequence::HelpContents, window);
    help->setContext(Qt::WindowShortcut);
    QObject::connect(help, &QShortcut::activated, window, [window] { ShowGuide(window); });
#ifdef Q_OS_WIN
    HMENU menu = GetSystemMenu(reinterpret_cast<HWND>(window->winId()), FALSE);
    if (!menu)
        return;
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    HMENU languages = CreatePopupMenu();
    for (int i = 0; i < 4; ++i)
        AppendMenuW(languages, MF_STRING, kLanguageCommands[i], ChoiceText(kChoices[i]).toStdWString().c_str());
    AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(languages),
                QString::fromUtf8(kLanguageMenu).toStdWString().c_str());
    for (const MenuItem& item : m_items) {
        const std::wstring text = lang::Tr(item.text).toStdWString();
        AppendMenuW(menu, MF_STRING, item.command, text.c_str());
    }
#else
    auto* languageMenu = new QMenu(window);
    auto* group = new QActionGroup(languageMenu);
    for (int i = 0; i < 4; ++i) {
        auto* action = languageMenu->addAction(ChoiceText(kChoices[i]));
        action->setCheckable(true);
        action->setObjectName(
            QStringLiteral("language_%1").arg(kChoices[i] ? lang::Code(*kChoices[i]) : QStringLiteral("system")));
        group->addAction(action);
        const std::optional<lang::Language> choice = kChoices[i];
        QObject::connect(action, &QAction::triggered, window, [choice] { ChooseLanguage(choice); });
        m_languageActions << action;
    }
    auto* languageAction = new QAction(QString::fromUtf8(kLanguageMenu), window);
    languageAction->setObjectName(QStringLiteral("languageMenu"));
    languageAction->setMenu(languageMenu);
    window->addAction(languageAction);
    m_actions << languageAction;
    for (const MenuItem& item : m_items) {
        auto* action = new QAction(lang::Tr(item.text), window);
        action->setObjectName(QString::fromLatin1(item.objectName));
        QObject::connect(action, &QAction::triggered, window, item.run);
        window->addAction(action);
        m_actions << action;
    }
#endif
    Retranslate();
}

void CWindowMenu::Retranslate() {
    const std::optional<lang::Language> chosen = ChosenLanguage();
#ifdef Q_OS_WIN
    if (!m_window)
        return;
    HMENU menu = GetSystemMenu(reinterpret_cast<HWND>(m_window->winId()), FALSE);
    if (!menu)
        return;
    for (const MenuItem& item : m_items) {
        const std::wstring text = lang::Tr(item.text).toStdWString();
        ModifyMenuW(menu, item.command, MF_BYCOMMAND | MF_STRING, item.command, text.c_str());
    }
    if (HMENU languages = LanguagePopup(menu)) {
        for (int i = 0; i < 4; ++i) {
            const std::wstring text = ChoiceText(kChoices[i]).toStdWString();
            const UINT checked = kChoices[i] == chosen ? MF_CHECKED : MF_UNCHECKED;
            ModifyMenuW(languages, kLanguageCommands[i], MF_BYCOMMAND | MF_STRING | checked, kLanguageCommands[i],
                        text.c_str());
        }
    }
#else
    // The language submenu comes first, then the items.
    for (int i = 0; i < m_items.size(); ++i)
        m_actions[i + 1]->setText(lang::Tr(m_items[i].text));
    for (int i = 0; i < m_languageActions.size(); ++i) {
        m_languageActions[i]->setText(ChoiceText(kChoices[i]));
        m_languageActions[i]->setChecked(kChoices[i] == chosen);
    }
#endif
}

bool CWindowMenu::HandleSystemCommand(unsigned long long wParam) const {
    for (int i = 0; i < 4; ++i) {
        if ((wParam & 0xFFF0) == kLanguageCommands[i]) {
            ChooseLanguage(kChoices[i]);
            return true;
        }
    }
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
