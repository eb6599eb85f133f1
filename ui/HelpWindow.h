// SPDX-License-Identifier: Apache-2.0
#pragma once
// 用户指南 in the program: the guide shipped beside it (Markdown with its pictures), one for each
// language, shown offline in a window of its own. F1 and the 帮助 items of both windows open it;
// `waypatch --guide` too.

#include "lang/Language.h"

#include <QString>

class QWidget;

namespace waypatch::ui {

// The folder of the guide in `language`: `guide/zh_CN`, `guide/zh_TW` or `guide/en` beside the
// program (Windows, and the build tree), else under share/waypatch/guide beside its bin/ (Linux
// installs); empty when it is nowhere.
QString GuideFolder(lang::Language language);

// Opens the guide in the windows' language over `parent` (or on its own), or brings the open one
// to the front. The open guide follows a change of language, on the page it shows. False, after
// saying so in a box, when the guide is not installed.
bool ShowGuide(QWidget* parent);

} // namespace waypatch::ui
