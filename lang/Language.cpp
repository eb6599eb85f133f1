// SPDX-License-Identifier: Apache-2.0
#include "lang/Language.h"

#include <QCoreApplication>
#include <QLocale>
#include <QRegularExpression>
#include <QTranslator>

#include <memory>
#include <vector>

namespace waypatch::lang {

namespace {

// The ":/" prefix makes this a path in Qt's resource system, so catalogues are read from the
// program itself.
constexpr char kFolder[] = ":/i18n";

// The catalogues installed now, removed again when another language is chosen.
struct Catalogues {
    Language language = Language::SimplifiedChinese;
    // Owns the translators, since QCoreApplication keeps only plain pointers to them.
    std::vector<std::unique_ptr<QTranslator>> translators;
};

// The one shared state, created on first use: Install() changes it and Installed() reads it.
Catalogues& Current() {
    static Catalogues installed;
    return installed;
}

std::unique_ptr<QTranslator> Load(const QString& name) {
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(name, QLatin1String(kFolder)))
        return nullptr;
    return translator;
}

// Each catalogue needs a file only for the languages it is not written in.
QStringList CatalogueFiles(Language language) {
    switch (language) {
    case Language::SimplifiedChinese:
        return {QStringLiteral("waypatch-cli_zh_CN")};
    case Language::TraditionalChinese:
        return {QStringLiteral("waypatch_zh_TW"), QStringLiteral("waypatch-cli_zh_TW")};
    case Language::English:
        return {QStringLiteral("waypatch_en")};
    }
    // Reached only by a value outside the enum. With no default case, a compiler can warn when a
    // new language is not handled.
    return {};
}

bool IsCLocale(const QString& name) {
    // Drops the encoding and modifier, so "C.UTF-8" counts as "C".
    const QString base = name.section(QLatin1Char('.'), 0, 0).section(QLatin1Char('@'), 0, 0);
    return name.isEmpty() || base == QLatin1String("C") || base == QLatin1String("POSIX");
}

} // namespace

QString Tr(const char* text, int n) {
    return QCoreApplication::translate(kTexts, text, nullptr, n);
}

// Returns nullopt for a language without a catalogue, so that callers can try another name or
// choose their own fallback.
std::optional<Language> FromLocaleName(const QString& name) {
    // "zh_TW.UTF-8@euro" → zh, TW; "zh-Hant-HK" → zh, Hant, HK.
    const QString bare = name.section(QLatin1Char('.'), 0, 0).section(QLatin1Char('@'), 0, 0);
    QStringList parts = bare.split(QRegularExpression(QStringLiteral("[-_]")), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return std::nullopt;
    const QString language = parts.takeFirst().toLower();
    if (language == QLatin1String("en"))
        return Language::English;
    if (language != QLatin1String("zh"))
        return std::nullopt;
    // The first part that is recognised decides, so a script wins over the region after it:
    // "zh-Hant-CN" gives Traditional Chinese.
    for (const QString& part : parts) {
        const QString p = part.toLower();
        if (p == QLatin1String("hant") || p == QLatin1String("tw") || p == QLatin1String("hk") ||
            p == QLatin1String("mo"))
            return Language::TraditionalChinese;
        if (p == QLatin1String("hans") || p == QLatin1String("cn") || p == QLatin1String("sg"))
            return Language::SimplifiedChinese;
    }
    // Plain "zh", or "zh" with an unlisted region, ends here.
    return Language::SimplifiedChinese;
}

Language FromUiLanguages(const QStringList& names) {
    if (names.isEmpty())
        return Language::English;
    // Only the first name counts: {"fr-FR", "zh-CN"} gives English, not Chinese.
    return FromLocaleName(names.first()).value_or(Language::English);
}

Environment ProcessEnvironment() {
    return {qEnvironmentVariable("LANGUAGE"), qEnvironmentVariable("LC_ALL"), qEnvironmentVariable("LC_MESSAGES"),
            qEnvironmentVariable("LANG"), QLocale::system().uiLanguages()};
}

Language FromEnvironment(const Environment& env) {
    // The locale of messages, as setlocale() finds it.
    QString locale = env.lcAll;
    if (locale.isEmpty())
        locale = env.lcMessages;
    if (locale.isEmpty())
        locale = env.lang;
    if (locale.isEmpty() && env.language.isEmpty())
        return FromUiLanguages(env.uiLanguages); // Windows: none of them is usually set
    // LANGUAGE is ignored in the C locale, and an empty locale counts as C. With LANG=C and
    // LANGUAGE=zh_TW the result is English.
    if (!IsCLocale(locale)) {
        // LANGUAGE is a list of choices; gettext takes the first it has a catalogue for.
        for (const QString& choice : env.language.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
            // Unsupported choices are passed over: with LANG=en_US.UTF-8, "fr:zh_TW" gives
            // Traditional Chinese.
            if (const auto language = FromLocaleName(choice))
                return *language;
        }
    }
    return FromLocaleName(locale).value_or(Language::English);
}

// Accepts "zh-CN" as well as "zh_CN", but the match is otherwise exact: "zh" or "zh_cn" gives
// nullopt, unlike in FromLocaleName().
std::optional<Language> FromOption(const QString& value) {
    const QString code = QString(value).replace(QLatin1Char('-'), QLatin1Char('_'));
    return FromCode(code);
}

Language SystemLanguage() {
    return FromUiLanguages(QLocale::system().uiLanguages());
}

QString Code(Language language) {
    switch (language) {
    case Language::SimplifiedChinese:
        return QStringLiteral("zh_CN");
    case Language::TraditionalChinese:
        return QStringLiteral("zh_TW");
    case Language::English:
        return QStringLiteral("en");
    }
    return {};
}

std::optional<Language> FromCode(const QString& code) {
    // A new language must be added to this list too, or its code will not be recognised even
    // though Code() returns one.
    for (Language language : {Language::SimplifiedChinese, Language::TraditionalChinese, Language::English}) {
        if (code == Code(language))
            return language;
    }
    return std::nullopt;
}

// These names do not go through Tr(), so they read the same whichever language is installed.
QString OwnName(Language language) {
    switch (language) {
    case Language::SimplifiedChinese:
        return QString::fromUtf8("简体中文");
    case Language::TraditionalChinese:
        return QString::fromUtf8("繁體中文");
    case Language::English:
        return QStringLiteral("English");
    }
    return {};
}

void Install(Language language) {
    Catalogues& installed = Current();
    // Translators are taken out of the application before clear() destroys them, so it is not left
    // using a deleted one.
    for (const auto& translator : installed.translators)
        QCoreApplication::removeTranslator(translator.get());
    installed.translators.clear();
    for (const QString& file : CatalogueFiles(language)) {
        auto translator = Load(file);
        // Built into the program: a missing one is a broken build, which the tests see.
        if (!translator)
            continue;
        QCoreApplication::installTranslator(translator.get());
        // Moving the pointer leaves the translator at the same address, so the one registered
        // above stays valid.
        installed.translators.push_back(std::move(translator));
    }
    installed.language = language;
}

Language Installed() {
    return Current().language;
}

QString English(const char* text, int n) {
    // Loaded once, on the first call, and never installed, so English text is available whatever
    // language Install() has chosen.
    static const std::unique_ptr<QTranslator> english = Load(QStringLiteral("waypatch_en"));
    QString translated = english ? english->translate(kTexts, text, nullptr, n) : QString();
    // A text the catalogue lacks comes back as it was passed in.
    if (translated.isEmpty())
        translated = QString::fromUtf8(text);
    // QTranslator leaves %n to QCoreApplication::translate, which is not the one asked here.
    if (n >= 0)
        translated.replace(QLatin1String("%n"), QString::number(n));
    return translated;
}

} // namespace waypatch::lang
