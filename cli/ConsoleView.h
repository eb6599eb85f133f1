#pragma once
// The headless commands' view of one engine: it answers the Open dialog with the package named on
// the command line, leaves out the window's click prompts, and turns what the engine shows into
// the facts of the run (which port answered, the device's version, the section and block, bytes,
// retries) for a RunListener: the `upgrade` command's printer, its JSON events, or one port of the
// station.

#include "upgrade/UpgradeState.h"
#include "upgrade/UpgradeView.h"

#include <QElapsedTimer>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace waypatch {

class CUpgradeEngine;

// One port the scan tried.
struct PortAttempt {
    int com = 0;
    QString path; // empty when the number has no port
    PortTrial trial = PortTrial::Failed;
    bool answered = false; // the device answered on it
};

// What is known of a run so far.
struct RunFacts {
    QList<PortAttempt> attempts;
    int com = 0;  // where the device answered (0: not yet)
    QString port; // its device path
    bool deviceKnown = false;
    QByteArray deviceVersion;  // raw bytes as the device reported them
    QByteArray packageVersion; // raw bytes of the chosen package
    Phase phase = Phase::Version;
    std::int64_t block = 0;  // index of the block being sent
    std::int64_t blocks = 0; // blocks in the section being sent
    std::int64_t sentBytes = 0;
    std::int64_t totalBytes = 0;
    std::int64_t acknowledged = 0;
    std::int64_t resends = 0;
    double seconds = 0; // since the run started
    QString lastBox;    // the last message box's text
};

// Blocks of `blockSize` in a section of `length` bytes.
std::int64_t BlockCount(std::uint32_t length, int blockSize);
// "program data" or "GPS data"; empty for the other phases.
QString SectionName(Phase phase);
// "program", "gps"; empty for the other phases.
QString SectionKey(Phase phase);
// "GPS data block 3 of 79", "the version query" before any section.
QString WhereText(const RunFacts& facts);
// "COM1 /dev/pts/5", or the part that is known.
QString PortText(int com, const QString& path);
// The version as it is shown: decoded as GBK.
QString VersionShown(const QByteArray& raw);

class RunListener {
public:
    virtual ~RunListener() = default;
    // A text of the engine's log or message boxes, one line, click prompts left out. `failure`
    // for the texts that tell of a failure (and the permission hint).
    virtual void Text(const QString& line, bool failure) = 0;
    virtual void PortTried(const PortAttempt& attempt) { (void)attempt; }
    // The device answered and its version is known.
    virtual void DeviceFound(const RunFacts& facts) { (void)facts; }
    virtual void SectionStarted(const RunFacts& facts) { (void)facts; }
    // At most ten a second, only when bytes were acknowledged since the last one.
    virtual void Progress(const RunFacts& facts) { (void)facts; }
    virtual void Finished(RunOutcome outcome, const RunFacts& facts) = 0;
};

class CConsoleView : public CUpgradeView {
public:
    explicit CConsoleView(RunListener& listener) : m_listener(listener) {}

    // Section, block and bytes are read from the engine.
    void SetEngine(const CUpgradeEngine* engine) { m_pEngine = engine; }
    // What the Open dialog answers: the package given on the command line.
    void SetPackagePath(const QString& path) { m_packagePath = path; }
    // Called when a run starts: the facts start afresh.
    void StartRun();
    // The facts as of now.
    RunFacts Facts() const;

    void AppendLog(const QString& text) override;
    void ClearLog() override {}
    void SetFieldText(int, const QString&) override {}
    void SetVersionText(int id, const QByteArray& version) override;
    void EnableUpgrade(bool) override {}
    void SetProgress(int position) override;
    void MessageBox(const QString& text) override;
    std::optional<QString> ChooseOpenFile(const OpenFileRequest& request) override;
    void RunFinished(RunOutcome outcome) override;
    void PortTried(int port, const QString& device, PortTrial result) override;
    void DeviceFound(int port, const QString& device) override;
    void SectionStarted(Phase phase) override;

private:
    void Emit(const QString& text);

    RunListener& m_listener;
    const CUpgradeEngine* m_pEngine = nullptr;
    QString m_packagePath;
    RunFacts m_facts;
    QElapsedTimer m_clock;
    QElapsedTimer m_sinceProgress;
    std::int64_t m_progressBytes = -1;
};

} // namespace waypatch
