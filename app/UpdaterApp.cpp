// SPDX-License-Identifier: Apache-2.0
#include "app/UpdaterApp.h"
#include "lang/Language.h"

#include "app/Arguments.h"
#include "app/SessionEnd.h"
#include "sysinfo/PortList.h"
#include "ui/DialogUnits.h"
#include "ui/HelpWindow.h"
#include "ui/OpenFileDialog.h"
#include "ui/Settings.h"
#include "ui/StationWindow.h"
#include "ui/Translations.h"
#include "ui/UpdaterDialog.h"
#include "ui/WindowTexts.h"
#include "upgrade/Texts.h"

#include <QMessageBox>
#include <QTimer>

#include <cstdio>

namespace waypatch {

namespace {

void ErrorBox(const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, lang::Tr(texts::kTitle), text, QMessageBox::Ok);
    box.exec();
}

} // namespace

CUpdaterApp::CUpdaterApp(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("Waypatch"));
    setApplicationVersion(QStringLiteral("1.0.0.1"));
    setDesktopFileName(QStringLiteral("waypatch"));
    // The language chosen in the windows' menu, else the system's; Qt's own button texts in the
    // same language, and a font that has the characters for the message boxes and the Open dialog.
    ui::UseLanguage(ui::Settings().Language());
    const int pointSize = QApplication::font().pointSize();
    setFont(ui::DialogFont(pointSize > 0 ? pointSize : 9));
}

int CUpdaterApp::InitInstance() {
    QStringList args = arguments();
    args.removeFirst();
    const AppArguments line = ParseAppArguments(args);
    if (!line.error.isEmpty()) {
        ErrorBox(line.error);
        return 2;
    }
    if (line.guide)
        return ui::ShowGuide(nullptr) ? exec() : 1;
    if (line.station)
        return RunStation(line);

    ui::Settings settings;
    ui::CUpdaterDialog dialog;
    // The first Open dialog starts where the last package was chosen.
    dialog.SetOpenFileChooser([&dialog, &settings](OpenFileRequest request) {
        const QString remembered = settings.LastFolder();
        if (dialog.Engine().State().packagePath.isEmpty() && !remembered.isEmpty())
            request.initialFolder = remembered + QLatin1Char('/');
        return ui::RunOpenFileDialog(&dialog, request);
    });
    settings.RestoreGeometry(dialog, QStringLiteral("upgrade"));
    // Ending the dialog stops its run: nothing more is sent and the port is closed.
    const SessionEnd session({[&dialog] { return dialog.Engine().IsRunning(); }, [&dialog] { dialog.reject(); }});
    const QString package = line.package.isEmpty() ? settings.LastPackage() : line.package;
    if (!package.isEmpty()) {
        // Once the window is up, so a box about the file has the window behind it.
        QTimer::singleShot(0, &dialog, [&dialog, package] { dialog.SelectPackage(package); });
    }
    dialog.exec();
    settings.SetLastPackage(dialog.Engine().State().packagePath);
    settings.SaveGeometry(dialog, QStringLiteral("upgrade"));
    // The dialog's result does not matter: closing the window is the normal end.
    return session.ExitStatus(0);
}

int CUpdaterApp::RunStation(const AppArguments& line) {
    ui::StationWindowOptions options;
    // The ports as the command takes them: -p, else WAYPATCH_PORTS, else the system's list.
    if (!line.ports.isEmpty()) {
        QString error;
        const auto ports = ResolvePorts(line.ports, SerialPortList(), &error);
        if (!ports) {
            ErrorBox(lang::Tr(texts::kPortsNotFound).arg(line.ports.join(QStringLiteral("、"))));
            return 2;
        }
        options.station.ports = ports;
        options.station.namedPorts = true;
    } else if (!qEnvironmentVariable(kPortsVariable).isEmpty()) {
        options.station.ports = SerialPortList();
    }
    options.package = line.package;
    options.autoStart = line.autoStart;
    options.recordPath = line.record;
    ui::Settings settings;
    options.settings = &settings;
    ui::CStationWindow window(options);
    Station& station = window.GetStation();
    const SessionEnd session({[&station] { return station.IsRunning(); },
                              [&station] {
                                  // What the close box's "yes" does, at once: each run stopped and
                                  // recorded as interrupted. A result the record could not take is
                                  // left on standard error, the one place still read.
                                  station.Stop();
                                  station.TryRecord();
                                  for (const QByteArray& line : station.Record().Pending())
                                      std::fprintf(stderr, "waypatch: not in the record: %s\n",
                                                   line.trimmed().constData());
                                  std::fflush(stderr);
                              }});
    // The station is the one window on a bench PC's screen: all of it for the tiles (eight fit on
    // 1366 x 768), until it was given another size.
    if (settings.RestoreGeometry(window, QStringLiteral("station")))
        window.show();
    else
        window.showMaximized();
    const int status = session.ExitStatus(exec());
    settings.SaveGeometry(window, QStringLiteral("station"));
    return status;
}

} // namespace waypatch
