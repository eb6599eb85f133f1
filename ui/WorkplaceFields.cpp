// SPDX-License-Identifier: Apache-2.0
#include "ui/WorkplaceFields.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

namespace waypatch::ui {

CWorkplaceFields::CWorkplaceFields(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_station = new QLineEdit(this);
    m_station->setObjectName(QStringLiteral("stationName"));
    m_station->setPlaceholderText(ThisComputerName());
    m_operator = new QLineEdit(this);
    m_operator->setObjectName(QStringLiteral("operator"));
    m_stationLabel = new QLabel(this);
    layout->addWidget(m_stationLabel);
    layout->addWidget(m_station);
    m_operatorLabel = new QLabel(this);
    layout->addWidget(m_operatorLabel);
    layout->addWidget(m_operator);
    for (QLineEdit* edit : {m_station, m_operator}) {
        edit->setMaximumWidth(QFontMetrics(font()).height() * 9);
        connect(edit, &QLineEdit::editingFinished, this, [this] { emit edited(Get()); });
    }
    Retranslate();
}

void CWorkplaceFields::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        Retranslate();
    QWidget::changeEvent(event);
}

void CWorkplaceFields::Retranslate() {
    m_station->setToolTip(tr("记录中这台电脑的名称；不填时用电脑名"));
    m_operator->setToolTip(tr("记录中的操作员"));
    m_stationLabel->setText(tr("电脑"));
    m_operatorLabel->setText(tr("操作员"));
}

Workplace CWorkplaceFields::Get() const {
    return {m_station->text().trimmed(), m_operator->text().trimmed()};
}

void CWorkplaceFields::Set(const Workplace& workplace) {
    m_station->setText(workplace.station);
    m_operator->setText(workplace.operatorName);
}

} // namespace waypatch::ui
