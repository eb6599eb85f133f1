// SPDX-License-Identifier: Apache-2.0
#pragma once
// 电脑 and 操作员: the PC's name and the operator each record line names, typed in once at the
// station window's foot. An empty PC name stands for the computer's own, shown greyed.

#include "station/RunRecord.h"

#include <QWidget>

class QLabel;
class QLineEdit;

namespace waypatch::ui {

class CWorkplaceFields : public QWidget {
    Q_OBJECT
public:
    explicit CWorkplaceFields(QWidget* parent = nullptr);

    Workplace Get() const;
    void Set(const Workplace& workplace);

signals:
    // A field was edited and left (or Enter pressed).
    void edited(const waypatch::Workplace& workplace);

protected:
    void changeEvent(QEvent* event) override;

private:
    void Retranslate();

    QLineEdit* m_station = nullptr;
    QLineEdit* m_operator = nullptr;
    QLabel* m_stationLabel = nullptr;
    QLabel* m_operatorLabel = nullptr;
};

} // namespace waypatch::ui
