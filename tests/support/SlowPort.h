// SPDX-License-Identifier: Apache-2.0
#pragma once
// A serial port whose open takes as long as a Bluetooth link's can on Windows: the search makes it
// in the thread that opens it, and the open sleeps there before it opens the real port.

#include "link/PortSearch.h"
#include "link/SerialComm.h"

#include <QSet>
#include <QThread>

#include <memory>

class SlowPort : public waypatch::CSerialComm {
public:
    SlowPort(const QString& path, int openMs) : CSerialComm([path] { return QStringList{path}; }), m_openMs(openMs) {}

    void SetPortOpen(bool open) override {
        if (open && !GetPortOpen())
            QThread::msleep(m_openMs);
        CSerialComm::SetPortOpen(open);
    }

private:
    int m_openMs;
};

// While it lives, the search opens the ports in `slow` slowly (`openMs` each), the others as usual.
class SlowPorts {
public:
    SlowPorts(const QStringList& slow, int openMs) {
        const QSet<QString> paths(slow.begin(), slow.end());
        waypatch::SetSearchPortMaker([paths, openMs](const QString& path) -> std::unique_ptr<waypatch::CSerialComm> {
            if (paths.contains(path))
                return std::make_unique<SlowPort>(path, openMs);
            return std::make_unique<waypatch::CSerialComm>([path] { return QStringList{path}; });
        });
    }
    ~SlowPorts() { waypatch::SetSearchPortMaker(nullptr); }
    SlowPorts(const SlowPorts&) = delete;
    SlowPorts& operator=(const SlowPorts&) = delete;
};
