// SPDX-License-Identifier: Apache-2.0
#pragma once
// Qt's own texts (the Open dialog's buttons, the boxes' OK) in Simplified Chinese, as the rest of
// the program speaks.

class QCoreApplication;

namespace waypatch::ui {

// Loads Qt's Simplified Chinese translation: from a `translations` folder beside the program (a
// portable copy carries its own), else from where Qt keeps its translations. False when neither
// has it (Debian: qt6-translations-l10n is not installed).
bool InstallQtTranslation(QCoreApplication& app);

} // namespace waypatch::ui
