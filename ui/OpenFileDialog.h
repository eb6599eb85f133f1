// SPDX-License-Identifier: Apache-2.0
#pragma once
// The Open dialog for a package. The filter comes in the "label|pattern|…|" form the engine keeps;
// here it becomes Qt's name filters, each shown with its own label.

#include "upgrade/UpgradeView.h"

#include <QStringList>

class QFileDialog;
class QWidget;

namespace waypatch::ui {

// One name filter per label/pattern pair, in their order. "*.*" stands for every file, as it does
// on Windows; in Qt it would hide the files without a dot, so it becomes "*".
QStringList NameFilters(const QString& filter);

// Kind, filters (the first one selected), folder and options of the Open dialog for `request`.
void ConfigureOpenFileDialog(QFileDialog& dialog, const OpenFileRequest& request);

// Runs the Open dialog modally: the chosen file's full path, or nothing when cancelled.
std::optional<QString> RunOpenFileDialog(QWidget* parent, const OpenFileRequest& request);

} // namespace waypatch::ui
