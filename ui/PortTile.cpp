// SPDX-License-Identifier: Apache-2.0
#include "ui/PortTile.h"

#include "package/Package.h"
#include "sysinfo/Causes.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace waypatch::ui {

namespace {

const QColor kGrey(0x75, 0x75, 0x75);
const QColor kBlue(0x15, 0x65, 0xC0);
const QColor kGreen(0x2E, 0x7D, 0x32);
const QColor kTeal(0x00, 0x79, 0x6B);
const QColor kOrange(0xE6, 0x51, 0x00);
const QColor kRed(0xC6, 0x28, 0x28);

bool Succeeded(RunOutcome outcome) {
    return outcome == RunOutcome::Upgraded || outcome == RunOutcome::UpToDate;
}

TileState EndState(RunOutcome outcome) {
    switch (outcome) {
    case RunOutcome::Upgraded:
        return {CPortTile::tr("升级成功"), kGreen};
    case RunOutcome::UpToDate:
        return {CPortTile::tr("已是最新版本"), kTeal};
    case RunOutcome::Interrupted:
        return {CPortTile::tr("已中断"), kOrange};
    case RunOutcome::NoDevice:
    case RunOutcome::NoResponse:
    case RunOutcome::Refused:
    case RunOutcome::PortLost:
        break;
    }
    return {CPortTile::tr("升级失败"), kRed};
}

QString Version(const QByteArray& raw) {
    return raw.isEmpty() ? QStringLiteral("—") : DecodeGbk(raw);
}

// A one-line text shortened in its middle to the width it has (a long device path keeps its start
// and its end), whole in the tooltip.
class CElidedLabel : public QLabel {
public:
    using QLabel::QLabel;
    void SetFullText(const QString& text) {
        m_full = text;
        setToolTip(text);
        Elide();
    }
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        Elide();
    }

private:
    void Elide() { setText(fontMetrics().elidedText(m_full, Qt::ElideMiddle, contentsRect().width())); }
    QString m_full;
};

} // namespace

TileState StateOf(const StationPort& port, bool hasPackage) {
    switch (port.status) {
    case PortStatus::Waiting:
        // A cable whose device was taken off: what became of that device stays in view.
        if (port.last)
            return {CPortTile::tr("等待设备（上次：%1）").arg(EndState(port.last->outcome).words), kGrey};
        return {CPortTile::tr("等待设备"), kGrey};
    case PortStatus::Plugged:
        return {hasPackage ? CPortTile::tr("设备已插入") : CPortTile::tr("设备已插入，请选择升级文件"), kBlue};
    case PortStatus::Connecting:
        return {CPortTile::tr("连线中"), kBlue};
    case PortStatus::Updating:
        return {port.facts.phase == Phase::Gps ? CPortTile::tr("正在更新GPS数据") : CPortTile::tr("正在更新程序数据"),
                kBlue};
    case PortStatus::Finished:
        return port.last ? EndState(port.last->outcome) : TileState{CPortTile::tr("等待设备"), kGrey};
    case PortStatus::Gone:
        // Unplugged; what became of it stays in view until the next device comes.
        if (port.last)
            return {CPortTile::tr("已拔出（%1）").arg(EndState(port.last->outcome).words), kGrey};
        return {CPortTile::tr("已拔出"), kGrey};
    }
    return {};
}

CPortTile::CPortTile(const QString& path, QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("tile:") + path);
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    const int line = QFontMetrics(font()).height();
    // Wide enough for "正在更新GPS数据", a version pair and a two-line cause at any scale.
    setMinimumWidth(line * 15);
    setMaximumWidth(line * 24);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(line / 4);

    auto* name = new CElidedLabel(this);
    m_name = name;
    m_name->setObjectName(QStringLiteral("name"));
    QFont bold = font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.15);
    m_name->setFont(bold);
    name->SetFullText(path);
    layout->addWidget(m_name);

    m_stableName = new CElidedLabel(this);
    m_stableName->setObjectName(QStringLiteral("stableName"));
    QPalette grey = m_stableName->palette();
    grey.setColor(QPalette::WindowText, kGrey);
    m_stableName->setPalette(grey);
    layout->addWidget(m_stableName);

    m_state = new QLabel(this);
    m_state->setObjectName(QStringLiteral("state"));
    m_state->setAlignment(Qt::AlignCenter);
    m_state->setMargin(line / 4);
    m_state->setAutoFillBackground(true);
    layout->addWidget(m_state);

    m_versions = new QLabel(this);
    m_versions->setObjectName(QStringLiteral("versions"));
    layout->addWidget(m_versions);

    auto* sectionRow = new QHBoxLayout;
    m_section = new QLabel(this);
    m_section->setObjectName(QStringLiteral("section"));
    m_elapsed = new QLabel(this);
    m_elapsed->setObjectName(QStringLiteral("elapsed"));
    m_elapsed->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    sectionRow->addWidget(m_section, 1);
    sectionRow->addWidget(m_elapsed);
    layout->addLayout(sectionRow);

    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("progress"));
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_progress->setFormat(QStringLiteral("%p%"));
    layout->addWidget(m_progress);

    m_cause = new QLabel(this);
    m_cause->setObjectName(QStringLiteral("cause"));
    m_cause->setWordWrap(true);
    m_cause->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QPalette red = m_cause->palette();
    red.setColor(QPalette::WindowText, kRed);
    m_cause->setPalette(red);
    // Two lines kept for the cause whether or not there is one, so that every tile has the same
    // height and a row does not jump when a run fails.
    m_cause->setFixedHeight(QFontMetrics(m_cause->font()).lineSpacing() * 2);
    m_cause->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(m_cause);

    auto* buttonRow = new QHBoxLayout;
    buttonRow->addStretch(1);
    m_action = new QPushButton(this);
    m_action->setObjectName(QStringLiteral("action"));
    buttonRow->addWidget(m_action);
    layout->addLayout(buttonRow);
    connect(m_action, &QPushButton::clicked, this, &CPortTile::startAsked);
    for (QWidget* keep :
         {static_cast<QWidget*>(m_stableName), static_cast<QWidget*>(m_progress), static_cast<QWidget*>(m_action)}) {
        QSizePolicy policy = keep->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        keep->setSizePolicy(policy);
    }
}

void CPortTile::Show(const StationPort& port, bool hasPackage, qint64 nowMs) {
    static_cast<CElidedLabel*>(m_stableName)->SetFullText(port.stableName);
    m_stableName->setVisible(!port.stableName.isEmpty());

    const TileState state = StateOf(port, hasPackage);
    m_state->setText(state.words);
    QPalette palette = m_state->palette();
    palette.setColor(QPalette::Window, state.colour);
    palette.setColor(QPalette::WindowText, Qt::white);
    m_state->setPalette(palette);

    const RunFacts& f = port.facts;
    const bool running = port.status == PortStatus::Connecting || port.status == PortStatus::Updating;
    const bool ended = port.last.has_value();
    const bool upgraded = ended && port.last->outcome == RunOutcome::Upgraded;
    QString after = QStringLiteral("—");
    if (upgraded)
        after = Version(f.packageVersion);
    else if (ended && port.last->outcome == RunOutcome::UpToDate)
        after = Version(f.deviceVersion);
    m_versions->setText(
        f.deviceKnown || ended
            ? CPortTile::tr("版本：%1 → %2").arg(f.deviceKnown ? Version(f.deviceVersion) : QStringLiteral("—"), after)
            : QString());

    const bool sending = f.phase == Phase::Program || f.phase == Phase::Gps;
    m_section->setText(
        sending
            ? CPortTile::tr("%1 第 %2/%3 块").arg(SectionName(f.phase, Language::Shown)).arg(f.block + 1).arg(f.blocks)
            : QString());
    m_progress->setValue(ended && Succeeded(port.last->outcome) ? 100 : f.percent);

    double seconds = f.seconds;
    if (running && port.startedMs >= 0)
        seconds = double(nowMs - port.startedMs) / 1000.0;
    m_elapsed->setText(running || ended ? CPortTile::tr("用时 %1 秒").arg(seconds, 0, 'f', seconds < 10 ? 1 : 0)
                                        : QString());

    const QString cause = ended && !Succeeded(port.last->outcome) ? CauseText(*port.last, Language::Shown) : QString();
    m_cause->setText(cause.isEmpty() ? QString() : CPortTile::tr("原因：%1").arg(cause));
    m_cause->setToolTip(m_cause->text());
    m_progress->setVisible(running || ended);

    // What the button does: start a device that waits, try a failed one again, or (after a
    // warning) upgrade a finished one once more.
    QString action;
    if (port.status == PortStatus::Plugged)
        action = CPortTile::tr("开始");
    else if (port.status == PortStatus::Finished)
        action = ended && Succeeded(port.last->outcome) ? CPortTile::tr("再次升级") : CPortTile::tr("重试");
    m_action->setText(action);
    m_action->setVisible(!action.isEmpty());
    m_action->setEnabled(hasPackage);
}

} // namespace waypatch::ui
