// SPDX-License-Identifier: Apache-2.0
#pragma once
// The languages the programs speak, which one a user gets, and the catalogues that say the texts
// in it. Two catalogues, each written in one source language, so that "every text translated"
// holds for each language that needs a translation:
//   waypatch      the windows, the engine's log and boxes, the causes: written in Simplified
//                 Chinese (the texts as they always were), translated into 繁體中文 and English;
//   waypatch-cli  the command's own lines and its --help: written in English, translated into
//                 简体中文 and 繁體中文.
// Texts are marked where they are defined (tr(), QT_TRANSLATE_NOOP) and translated where they are
// shown; lupdate collects them into lang/translations/*.ts, lrelease builds the .qm files into the
// programs.

#include <QString>
#include <QStringList>

#include <optional>

namespace waypatch::lang {

enum class Language { SimplifiedChinese, TraditionalChinese, English };

// The context of the texts kept in tables (upgrade/Texts.h, ui/WindowTexts.h and the like):
// QT_TRANSLATE_NOOP("waypatch", "…") where defined (lupdate reads the literal), Tr() where shown.
inline constexpr char kTexts[] = "waypatch";

// A text of the tables in the language installed now; `n` chooses the numerus form of a text
// with %n.
QString Tr(const char* text, int n = -1);

// The language of a list of interface languages as QLocale::uiLanguages() gives them ("zh-TW",
// "zh-Hant-HK", "en-US"): the first decides. zh-Hant, zh-TW, zh-HK, zh-MO: 繁體中文; zh-Hans, zh-CN,
// zh-SG, and a bare zh: 简体中文; anything else, or nothing: English.
Language FromUiLanguages(const QStringList& names);
// One locale name, in BCP 47 ("zh-Hant-TW") or POSIX form ("zh_TW.UTF-8", "zh_CN.GB18030@x");
// nothing for a language that is not Chinese or English (so that LANGUAGE's list goes on).
std::optional<Language> FromLocaleName(const QString& name);

// The environment a command reads its language from, as gettext reads it.
struct Environment {
    QString language;        // LANGUAGE: a colon list, ignored when the locale is C or POSIX
    QString lcAll;           // LC_ALL
    QString lcMessages;      // LC_MESSAGES
    QString lang;            // LANG
    QStringList uiLanguages; // the system's interface languages, when none of those is set (Windows)
};
Environment ProcessEnvironment();
// The language the environment asks for.
Language FromEnvironment(const Environment& environment);
// The value of --lang: zh_CN, zh_TW or en (also with '-'); nothing for anything else.
std::optional<Language> FromOption(const QString& value);

// The language the system's interface speaks (QLocale::uiLanguages()).
Language SystemLanguage();

// The name a setting or --lang writes ("zh_CN", "zh_TW", "en") and back.
QString Code(Language language);
std::optional<Language> FromCode(const QString& code);
// The language's own name, in that language (简体中文, 繁體中文, English).
QString OwnName(Language language);

// Installs the programs' catalogues for `language` (and removes those of the language before),
// so that tr() and Tr() speak it; widgets hear QEvent::LanguageChange. Qt's own texts are
// ui/Translations.h's.
void Install(Language language);
// The language installed last (简体中文 before any).
Language Installed();

// A text of the tables in English whatever is installed (the record's `cause`, what --json
// prints for programs to read).
QString English(const char* text, int n = -1);

} // namespace waypatch::lang
