// SPDX-License-Identifier: Apache-2.0
#include "ui/DayChart.h"

#include <QPainter>

#include <algorithm>

namespace waypatch::ui {

namespace {

// The colours of the tiles' states, so that green here is green on a tile.
QColor Colour(ShownOutcome outcome) {
    switch (outcome) {
    case ShownOutcome::Upgraded:
        return {0x2E, 0x7D, 0x32};
    case ShownOutcome::UpToDate:
        return {0x00, 0x79, 0x6B};
    case ShownOutcome::Failed:
        break;
    case ShownOutcome::Interrupted:
        return {0xE6, 0x51, 0x00};
    case ShownOutcome::Unplugged:
        return {0x75, 0x75, 0x75};
    }
    return {0xC6, 0x28, 0x28};
}

constexpr ShownOutcome kOrder[kShownOutcomes] = {ShownOutcome::Upgraded, ShownOutcome::UpToDate, ShownOutcome::Failed,
                                                 ShownOutcome::Interrupted, ShownOutcome::Unplugged};

QString Entry(const DaySummary& day, ShownOutcome outcome) {
    return QStringLiteral("%1 %2").arg(ShownWords(outcome)).arg(day.all.Shown(outcome));
}

} // namespace

CDayChart::CDayChart(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("dayChart"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_day.day = QDate::currentDate();
}

void CDayChart::SetDay(const DaySummary& summary) {
    m_day = summary;
    setToolTip(TotalsText());
    update();
}

void CDayChart::Add(const QJsonObject& record) {
    if (RecordTime(record).date() != m_day.day)
        return;
    m_day.Add(record);
    setToolTip(TotalsText());
    update();
}

QString CDayChart::TotalsText() const {
    QStringList entries;
    for (ShownOutcome outcome : kOrder)
        entries << Entry(m_day, outcome);
    return CDayChart::tr("今天：%1").arg(entries.join(CDayChart::tr("　")));
}

int CDayChart::LegendWidth() const {
    const QFontMetrics fm(font());
    // Two rows of the legend: the title and the first outcomes, then the rest.
    int width = 0;
    for (ShownOutcome outcome : kOrder)
        width = std::max(width, fm.horizontalAdvance(Entry(m_day, outcome) + QStringLiteral("0000")));
    return fm.height() + 3 * width;
}

QSize CDayChart::sizeHint() const {
    const int line = QFontMetrics(font()).height();
    return {LegendWidth() + 24 * line, 3 * line};
}

QSize CDayChart::minimumSizeHint() const {
    const int line = QFontMetrics(font()).height();
    return {LegendWidth() + 24 * (line / 2), 3 * line};
}

void CDayChart::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, false);
    const QFontMetrics fm(font());
    const int line = fm.height();
    const QColor text = palette().color(QPalette::WindowText);

    // The legend, which is also the day's totals: "今天：" and five entries, three a row, in the
    // middle of the chart's height.
    const int column = (LegendWidth() - line) / 3;
    const int top = (height() - 2 * line) / 2;
    p.setPen(text);
    p.drawText(QRect(0, top, column, line), Qt::AlignLeft | Qt::AlignVCenter, CDayChart::tr("今天："));
    for (int i = 0; i < kShownOutcomes; ++i) {
        const int slot = i + 1; // after the title
        const int x = (slot % 3) * column;
        const int y = top + (slot / 3) * line;
        const QRect swatch(x, y + line / 4, line / 2, line / 2);
        p.fillRect(swatch, Colour(kOrder[i]));
        p.setPen(text);
        p.drawText(QRect(swatch.right() + line / 4, y, column, line), Qt::AlignLeft | Qt::AlignVCenter,
                   Entry(m_day, kOrder[i]));
    }

    // The hours: one bar each, its outcomes stacked from the bottom, the tallest hour full height.
    const QRect area(LegendWidth(), line / 4, width() - LegendWidth() - line / 4, height() - line - line / 4);
    if (area.width() < 24)
        return;
    int most = 1;
    for (const auto& hour : m_day.hours) {
        int sum = 0;
        for (int n : hour)
            sum += n;
        most = std::max(most, sum);
    }
    const double pitch = area.width() / 24.0;
    const int barWidth = std::max(1, int(pitch * 0.7));
    p.setPen(palette().color(QPalette::Mid));
    p.drawLine(area.left(), area.bottom(), area.right(), area.bottom());
    for (int h = 0; h < 24; ++h) {
        const int x = area.left() + int(h * pitch + (pitch - barWidth) / 2);
        int top = area.bottom();
        for (int i = 0; i < kShownOutcomes; ++i) {
            const int n = m_day.hours[std::size_t(h)][std::size_t(kOrder[i])];
            if (n == 0)
                continue;
            const int height = std::max(1, int(double(n) * (area.height() - 1) / most + 0.5));
            p.fillRect(QRect(x, top - height, barWidth, height), Colour(kOrder[i]));
            top -= height;
        }
        if (h % 6 == 0) {
            p.setPen(text);
            p.drawText(QRect(x - line, area.bottom() + 1, 2 * line + barWidth, line), Qt::AlignHCenter | Qt::AlignTop,
                       QString::number(h));
        }
    }
    p.setPen(text);
    p.drawText(QRect(area.right() - 4 * line, area.bottom() + 1, 4 * line + line / 4, line),
               Qt::AlignRight | Qt::AlignTop, CDayChart::tr("%1 台/时").arg(most));
}

} // namespace waypatch::ui
