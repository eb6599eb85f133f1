// SPDX-License-Identifier: Apache-2.0
#include "ui/UpdateBar.h"

#include "ui/FeedSettingsDialog.h"
#include "ui/UpdateTexts.h"
#include "update/UpdateCauses.h"

#include "lang/Language.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace waypatch::ui {

namespace {

// A text of ui/UpdateTexts.h, said in the language chosen when the line is made.
std::function<QString()> Said(const char* text) {
    return [text] { return lang::Tr(text); };
}

// The cause of a problem in the windows' language.
QString Cause(const update::Problem& problem) {
    return update::UpdateCause(problem, Language::Shown);
}

// A tooltip is taken as rich text when it looks like some; the feed's words are shown as typed.
QString PlainTooltip(const QString& text) {
    if (text.isEmpty())
        return {};
    return QStringLiteral("<p style='white-space:pre-wrap'>%1</p>").arg(text.toHtmlEscaped());
}

// One line that never wraps and never grows the window: what does not fit ends in "…", its whole
// in the tooltip.
class CLineLabel : public QLabel {
public:
    explicit CLineLabel(QWidget* parent) : QLabel(parent) {
        setTextFormat(Qt::PlainText);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    void SetLine(const QString& line) {
        m_line = line;
        Fit();
    }
    const QString& FullLine() const { return m_line; }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        Fit();
    }

private:
    void Fit() { setText(fontMetrics().elidedText(m_line, Qt::ElideRight, std::max(0, contentsRect().width()))); }
    QString m_line;
};

} // namespace

CUpdateBar::CUpdateBar(const char* action, QWidget* parent)
    : QWidget(parent), m_actionText(action), m_downloader(std::make_unique<update::NetworkDownloader>()),
      m_library(std::make_unique<update::PackageLibrary>()), m_state(std::make_unique<update::UpdateState>()),
      m_now([] { return QDateTime::currentDateTimeUtc(); }) {
    setObjectName(QStringLiteral("updateBar"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_text = new CLineLabel(this);
    m_text->setObjectName(QStringLiteral("updateLine"));
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("updateProgress"));
    m_progress->setTextVisible(false);
    m_progress->setFixedWidth(QFontMetrics(font()).height() * 5);
    m_progress->setMaximumHeight(QFontMetrics(font()).height() * 2 / 3);
    m_progress->hide();
    m_button = new QPushButton(this);
    m_button->setObjectName(QStringLiteral("updateAction"));
    m_button->setAutoDefault(false);
    m_button->hide();
    layout->addWidget(m_text, 1);
    layout->addWidget(m_progress);
    layout->addWidget(m_button);
    connect(m_button, &QPushButton::clicked, this, &CUpdateBar::OnAction);

    m_later = new QTimer(this);
    m_later->setSingleShot(true);
    connect(m_later, &QTimer::timeout, this, &CUpdateBar::CheckIfDue);
    Rebuild();
    Hide();
}

CUpdateBar::~CUpdateBar() {
    // The updater goes before the downloader it uses.
    m_updater.reset();
}

void CUpdateBar::SetDownloader(std::unique_ptr<update::Downloader> downloader) {
    m_updater.reset();
    m_downloader = std::move(downloader);
    m_downloading = false;
    Rebuild();
}

void CUpdateBar::SetClock(std::function<QDateTime()> now) {
    m_now = std::move(now);
    m_updater->SetClock(m_now);
}

void CUpdateBar::Rebuild() {
    m_updater = std::make_unique<update::Updater>(*m_downloader, *m_library, *m_state);
    m_updater->SetClock(m_now);
    connect(m_updater.get(), &update::Updater::checked, this, &CUpdateBar::OnChecked);
    connect(m_updater.get(), &update::Updater::progress, this, &CUpdateBar::OnProgress);
    connect(m_updater.get(), &update::Updater::downloaded, this, &CUpdateBar::OnDownloaded);
}

void CUpdateBar::CheckLater(std::chrono::milliseconds delay) {
    m_later->start(delay);
}

void CUpdateBar::CheckIfDue() {
    if (m_downloading || m_updater->Busy() || !m_state->CheckDue(m_now()))
        return;
    StartCheck(true);
}

void CUpdateBar::CheckNow() {
    if (m_downloading)
        return; // the line shows the download; its end says what came of it
    StartCheck(false);
}

void CUpdateBar::StartCheck(bool quiet) {
    m_later->stop();
    const update::FeedLookup lookup = update::FindFeed({}, m_state->FeedSetting());
    if (!lookup.source) {
        if (quiet)
            return; // no feed set: nothing to look at, nothing to say
        update::Problem problem;
        problem.refusal = lookup.problem.IsEmpty() ? update::Refusal::NoFeed : update::Refusal::BadAddress;
        problem.detail = lookup.problem;
        Say([problem] { return Cause(problem); }, {}, true);
        return;
    }
    m_quiet = quiet;
    // Counted whether or not it succeeds: offline, the next check by itself is tomorrow's.
    m_state->SetLastCheck(m_now());
    if (!quiet)
        Say(Said(texts::kChecking));
    m_updater->Check(*lookup.source);
}

void CUpdateBar::OnChecked(const update::CheckOutcome& outcome) {
    if (outcome.problem.refusal == update::Refusal::Cancelled)
        return;
    const update::Problem problem = outcome.problem;
    if (problem.Transient()) {
        Say(Said(texts::kOffline), [problem] { return Cause(problem); });
        return;
    }
    if (!problem.Ok()) {
        Say([problem] { return lang::Tr(texts::kRefused).arg(Cause(problem)); }, {}, true);
        return;
    }
    m_inLibrary = outcome.inLibrary.has_value();
    if (outcome.OffersOtherThan(m_chosenSha256)) {
        m_offer = outcome.feed->Current();
        ShowOffer();
        return;
    }
    m_offer.reset();
    if (m_quiet)
        Hide();
    else
        Say([version = outcome.feed->Current().version] { return lang::Tr(texts::kUpToDate).arg(version); });
}

void CUpdateBar::ShowOffer() {
    auto offer = [entry = *m_offer] {
        return entry.date.isEmpty() ? lang::Tr(texts::kNewPackageNoDate).arg(entry.version)
                                    : lang::Tr(texts::kNewPackage).arg(entry.version, entry.date);
    };
    const QString notes = m_offer->notes.simplified();
    if (notes.isEmpty())
        Say(offer);
    else
        Say([offer, notes] { return offer() + QStringLiteral("　") + notes; },
            [offer, notes = m_offer->notes] { return offer() + QLatin1Char('\n') + notes; });
    m_button->setText(lang::Tr(m_actionText));
    m_button->show();
}

void CUpdateBar::OnAction() {
    if (m_downloading) {
        m_updater->Cancel(); // downloaded() follows, as cancelled
        return;
    }
    if (!m_offer)
        return;
    m_downloading = true;
    Say([version = m_offer->version] { return lang::Tr(texts::kDownloading).arg(version); });
    m_progress->setRange(0, 0);
    m_progress->show();
    m_button->setText(lang::Tr(texts::kCancelButton));
    m_button->show();
    m_updater->Download();
}

void CUpdateBar::OnProgress(qint64 held, qint64 total) {
    if (!m_downloading)
        return;
    if (total > 0) {
        m_progress->setRange(0, 1000);
        m_progress->setValue(int(std::clamp<qint64>(held * 1000 / total, 0, 1000)));
    }
}

void CUpdateBar::OnDownloaded(const update::DownloadOutcome& outcome) {
    m_downloading = false;
    m_progress->hide();
    if (outcome.problem.refusal == update::Refusal::Cancelled) {
        if (m_offer)
            ShowOffer(); // a partial file stays: the next click goes on from it
        else
            Hide();
        return;
    }
    const update::Problem problem = outcome.problem;
    if (problem.Transient()) {
        // Interrupted: the next click goes on from where it stopped.
        Say(Said(texts::kOffline), [problem] { return Cause(problem); });
        if (m_offer) {
            m_button->setText(lang::Tr(m_actionText));
            m_button->show();
        }
        return;
    }
    if (!problem.Ok() || !outcome.package) {
        // What was served is refused: the package chosen stays, nothing more to click.
        Say([problem] { return lang::Tr(texts::kRefused).arg(Cause(problem)); }, {}, true);
        return;
    }
    m_awaitingChoice = true;
    m_button->hide();
    emit packageReady(outcome.package->path);
}

void CUpdateBar::SetChosen(const QString& path, const QByteArray& sha256) {
    const bool awaited = std::exchange(m_awaitingChoice, false);
    if (!m_hold || m_hold->Path() != path)
        m_hold = path.isEmpty() ? nullptr : std::make_unique<update::LibraryHold>(path);
    m_chosenSha256 = sha256.toLower();
    if (m_downloading)
        return;
    const std::optional<update::VerifiedFeed>& feed = m_updater->LastFeed();
    if (!feed)
        return;
    const update::FeedEntry& current = feed->Current();
    if (!m_chosenSha256.isEmpty() && current.sha256 == m_chosenSha256) {
        const bool wasOffered = m_offer.has_value();
        m_offer.reset();
        if (awaited || wasOffered)
            Say([version = current.version] { return lang::Tr(texts::kChosenCurrent).arg(version); });
        return;
    }
    m_offer = current;
    if (awaited)
        SayNotChosen();
    else
        ShowOffer();
}

void CUpdateBar::SayNotChosen() {
    // The window said why; the package waits in the library, and the button chooses it again.
    Say(Said(texts::kNotChosen), {}, true);
    if (m_offer) {
        m_button->setText(lang::Tr(m_actionText));
        m_button->show();
    }
}

void CUpdateBar::NotChosen() {
    if (std::exchange(m_awaitingChoice, false))
        SayNotChosen();
}

void CUpdateBar::EditSettings() {
    const QString before = m_state->FeedSetting();
    CFeedSettingsDialog dialog(*m_state, window());
    if (dialog.exec() != QDialog::Accepted || m_state->FeedSetting() == before)
        return;
    if (m_downloading)
        m_updater->Cancel();
    m_offer.reset();
    Hide();
    // A feed from elsewhere (WAYPATCH_FEED, a feed.url) may still be there without the setting.
    if (!m_state->FeedSetting().isEmpty() || update::FindFeed({}, {}).source)
        CheckNow();
}

QString CUpdateBar::Line() const {
    return isHidden() ? QString() : static_cast<const CLineLabel*>(m_text)->FullLine();
}

bool CUpdateBar::Offers() const {
    return !isHidden() && !m_button->isHidden() && !m_downloading && m_offer.has_value();
}

void CUpdateBar::Say(Words text, Words tooltip, bool warning) {
    m_line = std::move(text);
    m_tooltip = std::move(tooltip);
    Retranslate();
    QPalette palette = m_text->palette();
    palette.setColor(QPalette::WindowText,
                     warning ? QColor(0xC6, 0x28, 0x28) : this->palette().color(QPalette::WindowText));
    m_text->setPalette(palette);
    m_button->hide();
    if (!m_downloading)
        m_progress->hide();
    show();
}

void CUpdateBar::Retranslate() {
    const QString line = m_line ? m_line() : QString();
    static_cast<CLineLabel*>(m_text)->SetLine(line);
    m_text->setToolTip(PlainTooltip(m_tooltip ? m_tooltip() : line));
    m_button->setText(lang::Tr(m_downloading ? texts::kCancelButton : m_actionText));
}

void CUpdateBar::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        Retranslate();
    QWidget::changeEvent(event);
}

void CUpdateBar::Hide() {
    m_line = nullptr;
    m_tooltip = nullptr;
    static_cast<CLineLabel*>(m_text)->SetLine({});
    m_button->hide();
    m_progress->hide();
    hide();
}

} // namespace waypatch::ui
