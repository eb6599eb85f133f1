// SPDX-License-Identifier: Apache-2.0
#pragma once
// Today at the bench, at a glance: the day's devices by outcome in the tiles' words and colours,
// and a bar for each hour of the day, each bar stacked by outcome. Painted by hand: the Windows
// Qt has no Charts module.

#include "station/RecordReport.h"

#include <QWidget>

namespace waypatch::ui {

class CDayChart : public QWidget {
    Q_OBJECT
public:
    explicit CDayChart(QWidget* parent = nullptr);

    // Shows `summary`: the day's records so far.
    void SetDay(const DaySummary& summary);
    // A device that has just finished; counted when it belongs to the day shown.
    void Add(const QJsonObject& record);
    const DaySummary& Day() const { return m_day; }
    // "今天：升级成功 3　已是最新版本 1　…", as painted.
    QString TotalsText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int LegendWidth() const;

    DaySummary m_day;
};

} // namespace waypatch::ui
