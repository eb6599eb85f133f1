// SPDX-License-Identifier: Apache-2.0
#pragma once
// The JSON Lines output of the command: `upgrade --json` and `station --json` events, one object
// a line, each with "event" and "t" (seconds since the command started), and `ports --json`.
// docs/command-line.md lists every field. The `finished` event is the station's record line.

#include "station/RunRecord.h"
#include "sysinfo/PortFacts.h"
#include "upgrade/RunFacts.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <cstdio>

namespace waypatch {

QJsonObject PortTriedEvent(const PortAttempt& attempt);
QJsonObject DeviceFoundEvent(const RunFacts& facts);
QJsonObject SectionStartedEvent(const RunFacts& facts);
QJsonObject ProgressEvent(const RunFacts& facts);

// One JSON object per port, one per line (`ports --json`).
QList<QByteArray> PortsJsonLines(const SystemFacts& facts);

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
