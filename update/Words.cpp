// SPDX-License-Identifier: Apache-2.0
#include "update/Words.h"

#include "lang/Language.h"

#include <QCoreApplication>

namespace waypatch::update {

// Keeps a message as its source text and arguments until In() is asked for it in a language. The
// text pointers are stored without copying, so they must outlive the object, as string literals
// do. In() calls itself on each argument, so nested words come out in the same language.
Words::Words(const char* text, std::vector<Words> args) : m_text(text), m_args(std::move(args)) {}

Words::Words(const char* context, const char* text, std::vector<Words> args)
    : m_context(context), m_text(text), m_args(std::move(args)) {}

Words Words::Plain(const QString& text) {
    Words words;
    words.m_plain = text;
    return words;
}

QString Words::In(Language language) const {
    if (!m_text)
        return m_plain;
    QString pattern;
    if (m_context)
        pattern =
            language == Language::English ? QString::fromUtf8(m_text) : QCoreApplication::translate(m_context, m_text);
    else
        pattern = language == Language::English ? lang::English(m_text) : ChineseText(m_text, language);
    // One pass over the pattern, so that an argument's own % signs are never read as placeholders.
    QString said;
    said.reserve(pattern.size());
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c == QLatin1Char('%') && i + 1 < pattern.size() && pattern.at(i + 1).isDigit()) {
            qsizetype end = i + 1;
            int index = 0;
            // Reads two digits at most: %123 is placeholder 12 followed by a plain 3.
            while (end < pattern.size() && pattern.at(end).isDigit() && end < i + 3)
                index = index * 10 + pattern.at(end++).digitValue();
            // A number without an argument is left as written: with one argument, %0 and %20 both
            // stay in the text.
            if (index >= 1 && std::size_t(index) <= m_args.size()) {
                said += m_args[std::size_t(index) - 1].In(language);
                i = end - 1;
                continue;
            }
        }
        said += c;
    }
    return said;
}

} // namespace waypatch::update
