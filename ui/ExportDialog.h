// SPDX-License-Identifier: Apache-2.0
#pragma once
// 导出记录: which days go into the spreadsheet (today unless changed) and which other PCs' record
// folders join this PC's (each PC's folder copied to a shared folder, or that folder itself).

#include <QDate>
#include <QDialog>
#include <QStringList>

#include <functional>

class QDateEdit;
class QListWidget;
class QPushButton;

namespace waypatch::ui {

struct ExportChoice {
    QDate from;
    QDate to;
    QStringList folders; // other PCs' record folders
};

class CExportDialog : public QDialog {
    Q_OBJECT
public:
    CExportDialog(const QDate& today, const QStringList& folders, QWidget* parent = nullptr);

    ExportChoice Choice() const;
    // The folder picker, replaceable so tests can answer it.
    std::function<QString()> chooseFolder;

private:
    void AddFolder();

    QDateEdit* m_from = nullptr;
    QDateEdit* m_to = nullptr;
    QListWidget* m_folders = nullptr;
    QPushButton* m_remove = nullptr;
};

} // namespace waypatch::ui
