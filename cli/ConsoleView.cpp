#include "cli/ConsoleView.h"

#include "package/Package.h"
#include "upgrade/Texts.h"
#include "upgrade/UpgradeEngine.h"

#include <QDir>
#include <QFileInfo>

namespace waypatch {

namespace {

constexpr qint64 kProgressEveryMs = 100; // at most ten progress reports a second

// The window asks for a click; without a window there is nothing to click.
bool IsClickPrompt(const QString& text) {
    return text.startsWith(QString::fromUtf8("请点击"));
}

// The texts of a run going as it should; every other text tells of a failure.
bool IsProgressText(const QString& text) {
    for (const char* ok : {texts::kConnecting, texts::kUpdatingProgram, texts::kUpdatingGps, texts::kSuccessBox,
                           texts::kSuccessLog, texts::kUpToDateBox, texts::kUpToDateLog, texts::kUpToDateLogLine}) {
        if (text == QString::fromUtf8(ok))
            return true;
    }
    return false;
}

QString OneLine(QString text) {
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    while (text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r')))
        text.chop(1);
    return text;
}

} // namespace

std::int64_t BlockCount(std::uint32_t length, int blockSize) {
    return (std::int64_t(length) + blockSize - 1) / blockSize;
}

QString SectionName(Phase phase) {
    switch (phase) {
    case Phase::Program:
        return QStringLiteral("program data");
    case Phase::Gps:
        return QStringLiteral("GPS data");
    case Phase::Version:
    case Phase::Finished:
        break;
    }
    return {};
}

QString SectionKey(Phase phase) {
    switch (phase) {
    case Phase::Program:
        return QStringLiteral("program");
    case Phase::Gps:
        return QStringLiteral("gps");
    case Phase::Version:
    case Phase::Finished:
        break;
    }
    return {};
}

QString WhereText(const RunFacts& facts) {
    if (facts.phase != Phase::Program && facts.phase != Phase::Gps)
        return facts.com ? QStringLiteral("the version query") : QStringLiteral("the search for the device");
    return QStringLiteral("%1 block %2 of %3").arg(SectionName(facts.phase)).arg(facts.block + 1).arg(facts.blocks);
}

QString PortText(int com, const QString& path) {
    if (com <= 0)
        return path;
    return path.isEmpty() ? QStringLiteral("COM%1").arg(com) : QStringLiteral("COM%1 %2").arg(com).arg(path);
}

QString VersionShown(const QByteArray& raw) {
    return DecodeGbk(raw);
}

void CConsoleView::StartRun() {
    const QByteArray packageVersion = m_facts.packageVersion;
    m_facts = RunFacts{};
    m_facts.packageVersion = packageVersion;
    m_progressBytes = -1;
    m_sinceProgress.invalidate();
    m_clock.start();
}

RunFacts CConsoleView::Facts() const {
    RunFacts facts = m_facts;
    if (m_pEngine) {
        const UpgradeState state = m_pEngine->State();
        facts.sentBytes = state.sentBytes;
        facts.totalBytes = state.totalBytes;
        facts.acknowledged = state.acknowledged;
        facts.resends = state.resends;
        // The section as the run announced it: before the version reply the engine's phase still
        // names the section a selection prepared.
        if (facts.phase == Phase::Program || facts.phase == Phase::Gps) {
            facts.block = state.block;
            facts.blocks = facts.phase == Phase::Program ? BlockCount(state.header.programLength, kProgramBlockSize)
                                                         : BlockCount(state.header.gpsLength, kGpsBlockSize);
        }
    }
    facts.seconds = m_clock.isValid() ? double(m_clock.nsecsElapsed()) / 1e9 : 0.0;
    return facts;
}

void CConsoleView::Emit(const QString& text) {
    if (IsClickPrompt(text))
        return;
    m_listener.Text(OneLine(text), !IsProgressText(text));
}

void CConsoleView::AppendLog(const QString& text) {
    Emit(text);
}

void CConsoleView::MessageBox(const QString& text) {
    m_facts.lastBox = text;
    Emit(text);
}

void CConsoleView::SetVersionText(int id, const QByteArray& version) {
    if (id == kPackageVersionField) {
        m_facts.packageVersion = version;
        return;
    }
    if (id != kDeviceVersionField)
        return;
    m_facts.deviceKnown = true;
    m_facts.deviceVersion = version;
    m_listener.DeviceFound(Facts());
}

std::optional<QString> CConsoleView::ChooseOpenFile(const OpenFileRequest&) {
    if (m_packagePath.isEmpty())
        return std::nullopt;
    return QDir::toNativeSeparators(QFileInfo(m_packagePath).absoluteFilePath());
}

void CConsoleView::PortTried(int port, const QString& device, PortTrial result) {
    const PortAttempt attempt{port, device, result, false};
    m_facts.attempts << attempt;
    m_listener.PortTried(attempt);
}

void CConsoleView::DeviceFound(int port, const QString& device) {
    m_facts.com = port;
    m_facts.port = device;
    if (!m_facts.attempts.isEmpty() && m_facts.attempts.last().com == port)
        m_facts.attempts.last().answered = true;
}

void CConsoleView::SectionStarted(Phase phase) {
    m_facts.phase = phase;
    m_progressBytes = -1;
    m_listener.SectionStarted(Facts());
}

void CConsoleView::SetProgress(int position) {
    if (position <= 0 || !m_pEngine)
        return;
    if (m_sinceProgress.isValid() && m_sinceProgress.elapsed() < kProgressEveryMs)
        return;
    const RunFacts facts = Facts();
    if (facts.sentBytes == m_progressBytes)
        return;
    m_progressBytes = facts.sentBytes;
    m_sinceProgress.start();
    m_listener.Progress(facts);
}

void CConsoleView::RunFinished(RunOutcome outcome) {
    m_listener.Finished(outcome, Facts());
}

} // namespace waypatch
