// SPDX-License-Identifier: Apache-2.0
#pragma once
// The About box: name and version of the program, a notice, and "确定".

#include <QDialog>

namespace waypatch::ui {

class CAboutDialog : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDialog(QWidget* parent = nullptr);
};

} // namespace waypatch::ui
