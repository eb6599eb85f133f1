// SPDX-License-Identifier: Apache-2.0
#include "ui/Translations.h"

#include "ui/DialogUnits.h"
#include "ui/Settings.h"

#include <QApplication>

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <memory>

namespace waypatch::ui {

namespace {

std::optional<lang::Language> g_chosen;
std::unique_ptr<QTranslator> g_qt;

QString QtCatalogue(lang::Language language) {
    switch (language) {
    case lang::Language::SimplifiedChinese:
        return QStringLiteral("qtbase_zh_CN");
    case lang::Language::TraditionalChinese:
        return QStringLiteral("qtbase_zh_TW");
    case lang::Language::English:
        break;
    }
    return {};
}

} // namespace

bool UseLanguage(std::optional<lang::Language> chosen) {
    g_chosen = chosen;
    const lang::Language language = chosen.value_or(lang::SystemLanguage());
    if (g_qt) {
        QCoreApplication::removeTranslator(g_qt.get());
        g_qt.reset();
    }
    lang::Install(language);
    const QString name = QtCatalogue(language);
    if (name.isEmpty())
        return true;
    for (const QString& folder : {QCoreApplication::applicationDirPath() + QStringLiteral("/translations"),
                                  QLibraryInfo::path(QLibraryInfo::TranslationsPath)}) {
        auto translator = std::make_unique<QTranslator>();
        if (translator->load(name, folder)) {
            QCoreApplication::installTranslator(translator.get());
            g_qt = std::move(translator);
            return true;
        }
    }
    return false;
}

void ChooseLanguage(std::optional<lang::Language> chosen) {
    UseLanguage(chosen);
    // The boxes and dialogs opened from now on get the language's font.
    const int pointSize = QApplication::font().pointSize();
    QApplication::setFont(DialogFont(pointSize > 0 ? pointSize : 9));
    Settings settings;
    settings.SetLanguage(chosen);
    settings.Sync();
}

std::optional<lang::Language> ChosenLanguage() {
    return g_chosen;
}

} // namespace waypatch::ui
