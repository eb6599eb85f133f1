// SPDX-License-Identifier: Apache-2.0
#pragma once
// The question before the upgrade window ends a transfer: a device left half-written may no longer
// start. The safe answer, 继续升级, is the default, and Escape in the box means it too, so a second
// press of Escape never ends the transfer. The box is modal with its own event loop: the transfer
// goes on while it is open.

#include <QtGlobal>

class QWidget;

namespace waypatch::ui {

inline constexpr char kContinueUpgrade[] = QT_TRANSLATE_NOOP("waypatch", "继续升级");
inline constexpr char kQuitAnyway[] = QT_TRANSLATE_NOOP("waypatch", "退出");

// True only when 退出 was chosen.
bool AskQuitDuringTransfer(QWidget* parent);

} // namespace waypatch::ui
