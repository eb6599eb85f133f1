// SPDX-License-Identifier: Apache-2.0
#pragma once
// Program start: the application, then the main window run modally; the program ends with it.

#include <QApplication>

namespace waypatch {

struct AppArguments;

class CUpdaterApp : public QApplication {
    Q_OBJECT
public:
    CUpdaterApp(int& argc, char** argv);

    // Runs the main window until it is closed; the exit status of the program. A package named on
    // the command line (`waypatch PACKAGE`, the desktop entry's %f) is chosen as the window opens;
    // `--station` opens the station window instead.
    int InitInstance();

private:
    int RunStation(const AppArguments& line);
};

} // namespace waypatch
