// SPDX-License-Identifier: Apache-2.0
#pragma once
// One port of the station window: its name and the adapter's stable name, the device's versions,
// the section with a progress bar, the time taken, a state in words and colour, why a run failed,
// and the button that starts (or starts again) its device.

#include "station/Station.h"

#include <QFrame>

class QLabel;
class QProgressBar;
class QPushButton;

namespace waypatch::ui {

// The state as the tile says it, and its colour.
struct TileState {
    QString words;
    QColor colour;
};
TileState StateOf(const StationPort& port, bool hasPackage);

class CPortTile : public QFrame {
    Q_OBJECT
public:
    explicit CPortTile(const QString& path, QWidget* parent = nullptr);

    // Shows the port as it stands; `nowMs` on the station's clock, for the time taken.
    void Show(const StationPort& port, bool hasPackage, qint64 nowMs);

signals:
    // The button: start the port's device (a retry, or a device waiting for a start).
    void startAsked();

private:
    QLabel* m_name = nullptr;
    QLabel* m_stableName = nullptr;
    QLabel* m_state = nullptr;
    QLabel* m_versions = nullptr;
    QLabel* m_section = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_elapsed = nullptr;
    QLabel* m_cause = nullptr;
    QPushButton* m_action = nullptr;
};

} // namespace waypatch::ui
