// SPDX-License-Identifier: Apache-2.0
#pragma once
// Sets WAYPATCH_PORTS (COM1, COM2, … → device paths) for the life of the object, and puts back
// what was there before.

#include "sysinfo/PortList.h"

#include <QStringList>

class PortsVariable {
public:
    explicit PortsVariable(const QStringList& paths) : PortsVariable(paths.join(':')) {}
    // The variable's text as it stands, for the cases a list cannot spell (empty entries).
    explicit PortsVariable(const QString& value)
        : m_old(qgetenv(waypatch::kPortsVariable)), m_wasSet(qEnvironmentVariableIsSet(waypatch::kPortsVariable)) {
        qputenv(waypatch::kPortsVariable, value.toLocal8Bit());
    }
    ~PortsVariable() {
        if (m_wasSet)
            qputenv(waypatch::kPortsVariable, m_old);
        else
            qunsetenv(waypatch::kPortsVariable);
    }
    PortsVariable(const PortsVariable&) = delete;
    PortsVariable& operator=(const PortsVariable&) = delete;

private:
    QByteArray m_old;
    bool m_wasSet;
};
