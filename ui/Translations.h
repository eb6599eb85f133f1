// SPDX-License-Identifier: Apache-2.0
#pragma once
// The windows' language: the one chosen in their menu (remembered), else the system's. Installs
// the programs' catalogues (lang/Language.h) and Qt's own texts (the Open dialog's buttons, the
// boxes' OK) in the same language; every window hears QEvent::LanguageChange and says its texts
// again.

#include "lang/Language.h"

#include <optional>

class QCoreApplication;

namespace waypatch::ui {

// Speaks `chosen`, or the system's language when nothing is chosen. Qt's translation comes from a
// `translations` folder beside the program (a portable copy carries its own), else from where Qt
// keeps its translations; English needs none. False when Qt's is wanted and neither has it
// (Debian: qt6-translations-l10n is not installed).
bool UseLanguage(std::optional<lang::Language> chosen);
// The user chose in a window's menu: spoken at once and remembered (ui/Settings).
void ChooseLanguage(std::optional<lang::Language> chosen);
// What the menu shows as chosen: nothing when the system's language is followed.
std::optional<lang::Language> ChosenLanguage();

} // namespace waypatch::ui
