#pragma once
// The JSON Lines events of `upgrade --json` and `station --json`: one object a line, each with
// "event" and "t" (seconds since the command started); the README lists every field.

#include "cli/ConsoleView.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QString>

#include <cstdio>

namespace waypatch {

// "upgraded", "up-to-date", "no-device", "no-response", "refused", "port-lost",
// "interrupted".
QString OutcomeKey(RunOutcome outcome);
// "opened", "missing", "in-use", "no-permission", "failed".
QString TrialKey(PortTrial trial);
// A version for JSON: the text (GBK decoded), null when unknown.
QJsonValue VersionValue(bool known, const QByteArray& raw);

QJsonObject PortTriedEvent(const PortAttempt& attempt);
QJsonObject DeviceFoundEvent(const RunFacts& facts);
QJsonObject SectionStartedEvent(const RunFacts& facts);
QJsonObject ProgressEvent(const RunFacts& facts);
// The run's end: outcome, versions, bytes, blocks, retries, seconds, the window's message and
// the cause line (null when there is none).
QJsonObject FinishedEvent(RunOutcome outcome, const RunFacts& facts, const QString& cause);

class JsonLines {
public:
    explicit JsonLines(std::FILE* out) : m_out(out) { m_clock.start(); }
    // Writes `object` with "event": `event` and "t" added, as one line, flushed.
    void Write(const QString& event, QJsonObject object);
    double Seconds() const { return double(m_clock.nsecsElapsed()) / 1e9; }

private:
    std::FILE* m_out;
    QElapsedTimer m_clock;
};

} // namespace waypatch
