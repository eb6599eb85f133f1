// SPDX-License-Identifier: Apache-2.0
#pragma once
// A serial port whose open takes as long as a Bluetooth link's can on Windows: the search makes it
// in the thread that opens it, and the open sleeps there before it opens the real port.

#include "link/PortSearch.h"
#include "link/SerialComm.h"

#include <QCoreApplication>
#include <QSet>
#include <QThread>

#include <atomic>
#include <memory>

class SlowPort : public waypatch::CSerialComm {
public:
    SlowPort(const QString& path, int openMs, std::shared_ptr<std::atomic<int>> opensOffMain = {})
        : CSerialComm([path] { return QStringList{path}; }), m_openMs(openMs), m_opensOffMain(std::move(opensOffMain)) {
    }

    void SetPortOpen(bool open) override {
        if (open && !GetPortOpen()) {
            if (m_opensOffMain && QThread::currentThread() != QCoreApplication::instance()->thread())
                ++*m_opensOffMain;
            QThread::msleep(m_openMs);
        }
        CSerialComm::SetPortOpen(open);
    }

private:
    int m_openMs;
    std::shared_ptr<std::atomic<int>> m_opensOffMain;
};

// While it lives, the search opens the ports in `slow` slowly (`openMs` each), the others as usual.
class SlowPorts {
public:
    SlowPorts(const QStringList& slow, int openMs) {
        const QSet<QString> paths(slow.begin(), slow.end());
        waypatch::SetSearchPortMaker(
            [paths, openMs, offMain = m_opensOffMain](const QString& path) -> std::unique_ptr<waypatch::CSerialComm> {
                if (paths.contains(path))
                    return std::make_unique<SlowPort>(path, openMs, offMain);
                return std::make_unique<waypatch::CSerialComm>([path] { return QStringList{path}; });
            });
    }
    ~SlowPorts() { waypatch::SetSearchPortMaker(nullptr); }
    SlowPorts(const SlowPorts&) = delete;
    SlowPorts& operator=(const SlowPorts&) = delete;

    // How many slow opens were made on a thread other than the application's.
    int OpensOffTheMainThread() const { return *m_opensOffMain; }

private:
    std::shared_ptr<std::atomic<int>> m_opensOffMain = std::make_shared<std::atomic<int>>(0);
};
