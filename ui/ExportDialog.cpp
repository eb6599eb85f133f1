// SPDX-License-Identifier: Apache-2.0
#include "ui/ExportDialog.h"

#include <QDateEdit>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace waypatch::ui {

CExportDialog::CExportDialog(const QDate& today, const QStringList& folders, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("exportDialog"));
    setWindowTitle(CExportDialog::tr("导出记录"));
    auto* layout = new QVBoxLayout(this);

    auto* days = new QHBoxLayout;
    m_from = new QDateEdit(today, this);
    m_from->setObjectName(QStringLiteral("from"));
    m_to = new QDateEdit(today, this);
    m_to->setObjectName(QStringLiteral("to"));
    for (QDateEdit* edit : {m_from, m_to}) {
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        edit->setCalendarPopup(true);
        edit->setMaximumDate(today);
    }
    // A range the wrong way round cannot be chosen: each end follows the other.
    connect(m_from, &QDateEdit::dateChanged, this, [this](QDate from) {
        if (m_to->date() < from)
            m_to->setDate(from);
    });
    connect(m_to, &QDateEdit::dateChanged, this, [this](QDate to) {
        if (m_from->date() > to)
            m_from->setDate(to);
    });
    days->addWidget(new QLabel(CExportDialog::tr("日期：从"), this));
    days->addWidget(m_from);
    days->addWidget(new QLabel(CExportDialog::tr("到"), this));
    days->addWidget(m_to);
    days->addStretch(1);
    layout->addLayout(days);

    layout->addWidget(new QLabel(CExportDialog::tr("一并导出其他电脑的记录文件夹（可选）："), this));
    auto* folderRow = new QHBoxLayout;
    m_folders = new QListWidget(this);
    m_folders->setObjectName(QStringLiteral("folders"));
    m_folders->addItems(folders);
    auto* buttons = new QVBoxLayout;
    auto* add = new QPushButton(CExportDialog::tr("添加文件夹…"), this);
    add->setObjectName(QStringLiteral("addFolder"));
    m_remove = new QPushButton(CExportDialog::tr("移除"), this);
    m_remove->setObjectName(QStringLiteral("removeFolder"));
    buttons->addWidget(add);
    buttons->addWidget(m_remove);
    buttons->addStretch(1);
    folderRow->addWidget(m_folders, 1);
    folderRow->addLayout(buttons);
    layout->addLayout(folderRow, 1);
    layout->addWidget(new QLabel(CExportDialog::tr("同一条记录出现在几个文件夹中时只算一次。"), this));

    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    box->button(QDialogButtonBox::Ok)->setText(CExportDialog::tr("导出"));
    layout->addWidget(box);

    connect(add, &QPushButton::clicked, this, &CExportDialog::AddFolder);
    connect(m_remove, &QPushButton::clicked, this, [this] { delete m_folders->currentItem(); });
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);

    chooseFolder = [this] {
        return QFileDialog::getExistingDirectory(this, CExportDialog::tr("选择其他电脑的记录文件夹"));
    };
}

void CExportDialog::AddFolder() {
    const QString folder = chooseFolder ? chooseFolder() : QString();
    if (folder.isEmpty())
        return;
    const QString shown = QDir::toNativeSeparators(folder);
    if (m_folders->findItems(shown, Qt::MatchFixedString).isEmpty())
        m_folders->addItem(shown);
}

ExportChoice CExportDialog::Choice() const {
    ExportChoice choice{m_from->date(), m_to->date(), {}};
    for (int i = 0; i < m_folders->count(); ++i)
        choice.folders << m_folders->item(i)->text();
    return choice;
}

} // namespace waypatch::ui
