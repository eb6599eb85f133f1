// SPDX-License-Identifier: Apache-2.0
#pragma once
// An engine wired to a FakeView, a FakeComm and FakeTicks, with packages written into a
// temporary folder.

#include "EngineInspector.h"
#include "FakeComm.h"
#include "FakeDevice.h"
#include "FakeTicks.h"
#include "FakeView.h"
#include "PackageFile.h"
#include "Text.h"
#include "upgrade/UpgradeEngine.h"

#include <QTemporaryDir>

#include <memory>

struct Rig {
    explicit Rig(double tickPeriodMs = waypatch::CUpgradeEngine::kBaseTickMs, bool decideOnArrival = true)
        : ticks(tickPeriodMs), engine(view, comm, ticks, {0, decideOnArrival}) {
        engine.OnInitDialog();
    }

    QString Write(const QByteArray& bytes, const QString& name = QStringLiteral("pkg.dat")) {
        const QString path = dir.filePath(name);
        WriteFile(path, bytes);
        return path;
    }
    // Answers the Open dialog with `path` and runs the selection.
    waypatch::SelectionOutcome Select(const QString& path) {
        view.choices.push_back(path);
        return engine.OnSelectPackage();
    }
    // A device behind COM`port` answering with `version`.
    FakeDevice& AddDevice(short port, const QByteArray& version) {
        devices.push_back(std::make_unique<FakeDevice>(version));
        comm.SetPort(port, FakeComm::PortKind::Present, devices.back().get());
        return *devices.back();
    }
    // Delivers up to `n` ticks of timer `id`, stopping when it stops.
    int Tick(int id, int n = 1) { return ticks.Advance(id, n); }
    bool Running(int id) const { return ticks.IsRunning(id); }
    // Presses "升级" and lets every reply arrive.
    void UpgradeAndPump() {
        engine.OnUpgrade();
        comm.Pump();
    }
    waypatch::UpgradeState State() const { return engine.State(); }
    waypatch::EngineInspector Inner() const { return waypatch::EngineInspector(engine); }
    // Frames written to the open port of the device, by kind (0 version, 1 program, 2 GPS, 4 finish).
    QList<QByteArray> Sent(int kind) const {
        QList<QByteArray> out;
        for (const auto& w : comm.writes)
            if (FrameKind(w.bytes) == kind)
                out.append(w.bytes);
        return out;
    }

    QTemporaryDir dir;
    FakeView view;
    FakeComm comm;
    FakeTicks ticks;
    std::vector<std::unique_ptr<FakeDevice>> devices;
    waypatch::CUpgradeEngine engine;
};
