// SPDX-License-Identifier: Apache-2.0
#pragma once
// 用户指南 in the program: the guide shipped beside it (Markdown with its pictures), shown offline
// in a window of its own. F1 and the 帮助 items of both windows open it; `waypatch --guide` too.

#include <QString>

class QWidget;

namespace waypatch::ui {

// The folder the guide is in: `guide` beside the program (Windows, and the build tree), else
// share/waypatch/guide beside its bin/ (Linux installs); empty when it is nowhere.
QString GuideFolder();

// Opens the guide over `parent` (or on its own), or brings the open one to the front. False, after
// saying so in a box, when the guide is not installed.
bool ShowGuide(QWidget* parent);

} // namespace waypatch::ui
