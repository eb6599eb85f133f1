// SPDX-License-Identifier: Apache-2.0
#pragma once
// Waiting for a station's looks at its ports instead of a guessed time: a check that a device was
// not started is bounded by the looks in which it could have been, however busy the machine is.

#include "station/Station.h"

#include <QSignalSpy>
#include <QTest>

// True once `station` has looked `looks` more times (false when that took longer than `ms`).
inline bool AwaitLooks(waypatch::Station& station, int looks, int ms = 30000) {
    QSignalSpy spy(&station, &waypatch::Station::looked);
    return QTest::qWaitFor([&] { return spy.count() >= looks; }, ms);
}
