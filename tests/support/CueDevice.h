// SPDX-License-Identifier: Apache-2.0
#pragma once
// A device on a pseudo-terminal that answers only on cue: the test waits for the host's version
// query and writes whatever reply it wants, when it wants. Several of them let a test decide which
// port answers first, every run, and what a cable's far end says (a banner, a refusal, half a reply).
// POSIX only.

#include "Pty.h"

#include <QByteArray>
#include <QString>

class CueDevice {
public:
    bool IsOpen() const { return m_pty.IsOpen(); }
    QString Path() const { return m_pty.SlavePath(); }

    // Waits for the next version query from the host, running this thread's event loop meanwhile
    // (so the signals of what the test watches arrive); false after `ms` without one. Queries that
    // came earlier and were not yet waited for count first.
    bool WaitForQuery(int ms);
    // Version queries seen so far, once what comes within `waitMs` has been read too.
    int Queries(int waitMs = 0);
    // Device to host.
    void Reply(const QByteArray& bytes) { m_pty.Write(bytes); }
    // A version reply: 00 and the four version bytes.
    static QByteArray VersionReply(const QByteArray& version);
    // Closes the device's end: the host sees the line hang up.
    void HangUp() { m_pty.HangUp(); }

private:
    void Take(const QByteArray& bytes);

    PtyPair m_pty;
    QByteArray m_received;
    int m_queries = 0;
    int m_waited = 0;
};
