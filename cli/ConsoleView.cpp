#include "cli/ConsoleView.h"

#include "upgrade/UpgradeEngine.h"

#include <QDir>
#include <QFileInfo>

namespace waypatch {

namespace {
constexpr qint64 kRedrawMs = 100;
constexpr int kBarWidth = 30;

QString Size(double bytes) {
    if (bytes < 1024)
        return QStringLiteral("%1 B").arg(qint64(bytes));
    if (bytes < 1024 * 1024)
        return QStringLiteral("%1 KiB").arg(bytes / 1024, 0, 'f', 1);
    return QStringLiteral("%1 MiB").arg(bytes / (1024 * 1024), 0, 'f', 2);
}
} // namespace

CConsoleView::CConsoleView(std::FILE* out, std::FILE* progressOut) : m_out(out), m_progressOut(progressOut) {}

void CConsoleView::PrintLine(const QString& text) {
    ClearProgress();
    QString line = text;
    line.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    while (line.endsWith(QLatin1Char('\n')) || line.endsWith(QLatin1Char('\r')))
        line.chop(1);
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), m_out);
    std::fflush(m_out);
}

void CConsoleView::AppendLog(const QString& text) {
    PrintLine(text);
}

void CConsoleView::MessageBox(const QString& text) {
    PrintLine(text);
}

std::optional<QString> CConsoleView::ChooseOpenFile(const OpenFileRequest&) {
    if (m_packagePath.isEmpty())
        return std::nullopt;
    return QDir::toNativeSeparators(QFileInfo(m_packagePath).absoluteFilePath());
}

void CConsoleView::RunFinished(RunOutcome outcome) {
    ClearProgress();
    if (m_progressOut && m_sinceFirstBlock.isValid() && m_pEngine && outcome == RunOutcome::Upgraded) {
        const double seconds = double(m_sinceFirstBlock.nsecsElapsed()) / 1e9;
        const double sent = double(m_pEngine->State().sentBytes);
        const QByteArray summary = QStringLiteral("%1 sent in %2 s (%3/s)\n")
                                       .arg(Size(sent))
                                       .arg(seconds, 0, 'f', 2)
                                       .arg(Size(seconds > 0 ? sent / seconds : 0))
                                       .toUtf8();
        std::fwrite(summary.constData(), 1, std::size_t(summary.size()), m_progressOut);
        std::fflush(m_progressOut);
    }
    m_progressOut = nullptr; // the progress timer may tick once more; the run is over
    if (onRunFinished)
        onRunFinished(outcome);
}

void CConsoleView::SetProgress(int position) {
    if (position >= 2 && !m_sinceFirstBlock.isValid())
        m_sinceFirstBlock.start();
    const bool changed = position != m_position;
    m_position = position;
    DrawProgress(position, changed);
}

void CConsoleView::DrawProgress(int position, bool force) {
    if (!m_progressOut || !m_pEngine || position <= 0)
        return;
    if (!force && m_sinceDraw.isValid() && m_sinceDraw.elapsed() < kRedrawMs)
        return;
    m_sinceDraw.start();
    // The bar runs 0..99 as the window's does; 99 is shown as done.
    const int percent = position >= 99 ? 100 : position;
    const int filled = kBarWidth * percent / 100;
    const UpgradeState state = m_pEngine->State();
    const double sent = double(state.sentBytes);
    const double total = double(state.totalBytes);
    const double seconds = m_sinceFirstBlock.isValid() ? double(m_sinceFirstBlock.nsecsElapsed()) / 1e9 : 0.0;
    const QString rate = seconds > 0.2 ? Size(sent / seconds) + QStringLiteral("/s") : QString();
    const QString text = QStringLiteral("\r[%1%2] %3%  %4 / %5  %6\x1b[K")
                             .arg(QString(filled, QLatin1Char('#')), QString(kBarWidth - filled, QLatin1Char('-')))
                             .arg(percent, 3)
                             .arg(Size(sent), Size(total), rate);
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), m_progressOut);
    std::fflush(m_progressOut);
    m_bBarShown = true;
}

void CConsoleView::ClearProgress() {
    if (!m_bBarShown)
        return;
    std::fputs("\r\x1b[K", m_progressOut);
    std::fflush(m_progressOut);
    m_bBarShown = false;
}

} // namespace waypatch
