// SPDX-License-Identifier: Apache-2.0
#pragma once
// The details of an update's refusal (what timed out, which field is wrong, why the library
// cannot be written), kept as words until they are shown: the window says them in its language,
// the command in its own, --json and the record in English. A text of the catalogue waypatch,
// written in Simplified Chinese and marked where it is made (QT_TRANSLATE_NOOP("waypatch", …)),
// with what fills its %1, %2, …: each itself words, or data said as it is (a path, a URL, a
// number, the system's own words). The vendor's side (update/Publish.h), which only the command
// runs, speaks in the command's catalogue instead: written in English, in the context
// WaypatchCli.

#include "sysinfo/PortFacts.h" // Language

#include <QString>

#include <type_traits>
#include <vector>

namespace waypatch::update {

class Words {
public:
    Words() = default;
    // A marked text and what fills its placeholders, in their order.
    explicit Words(const char* text, std::vector<Words> args = {});
    // The same with a text of another catalogue, one written in English (the command's).
    Words(const char* context, const char* text, std::vector<Words> args);
    // Data, the same in every language.
    static Words Plain(const QString& text);

    bool IsEmpty() const { return !m_text && m_plain.isEmpty(); }
    // English from the English catalogue, Chinese as written, Shown in the language installed (a
    // text of the command's catalogue: as written in English, else in the language installed).
    // Each placeholder is filled once: a %20 in a URL given as an argument stays as it is.
    QString In(Language language) const;

private:
    const char* m_context = nullptr; // null: the catalogue waypatch
    const char* m_text = nullptr;
    QString m_plain;
    std::vector<Words> m_args;
};

namespace detail {
inline Words Part(const Words& words) {
    return words;
}
inline Words Part(const QString& text) {
    return Words::Plain(text);
}
template <typename Number>
requires std::is_arithmetic_v<Number> Words Part(Number number) {
    return Words::Plain(QString::number(number));
}
} // namespace detail

// Say(QT_TRANSLATE_NOOP("waypatch", "%1 无法创建"), path): a text and its arguments, which may be
// words, texts or numbers.
template <typename... Args> Words Say(const char* text, const Args&... args) {
    return Words(text, {detail::Part(args)...});
}
// The same in the command's catalogue: SayInCommand(QT_TRANSLATE_NOOP("WaypatchCli", "%1: no such file"), path).
template <typename... Args> Words SayInCommand(const char* text, const Args&... args) {
    return Words("WaypatchCli", text, {detail::Part(args)...});
}

} // namespace waypatch::update
