// SPDX-License-Identifier: Apache-2.0
// Takes the pictures of the window for the README and the user's guide: start-up, after a package
// was chosen, during a transfer, at the success box and after it, after an adapter was pulled out,
// after a port on which nothing answered, and the About box; then the station window. Run under a display
// (scripts/screenshot.sh starts Xvfb); the simulated device plays the device.

#include "DevSim.h"
#include "ModalAnswerer.h"
#include "PackageFile.h"
#include "PortsVariable.h"
#include "app/UpdaterApp.h"
#include "ui/AboutDialog.h"
#include "ui/StationWindow.h"
#include "ui/UpdaterDialog.h"
#include "upgrade/Texts.h"

#include <QAction>
#include <QDir>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

QString g_outDir;
bool g_palette = false; // --palette: 256 colours, for the user's guide, whose pictures ship with the program
bool g_ok = true;

// What the screen shows inside the window's frame, message boxes on top of it included.
void Shot(QWidget& window, const QString& name) {
    // Time for the window manager and the paint events of whatever was just opened or changed.
    QTest::qWait(300);
    QScreen* screen = window.screen();
    const QRect frame = window.frameGeometry();
    const QPixmap pixmap = screen->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
    const QString path = QDir(g_outDir).filePath(name);
    QImage image = pixmap.toImage();
    // The nearest of 256 colours: flat window colours stay exact, and the banner's sky bands only
    // slightly; the files come out at about half the size or less.
    if (g_palette)
        image = image.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither | Qt::AvoidDither);
    if (image.isNull() || !image.save(path, "PNG", g_palette ? 0 : -1)) {
        std::fprintf(stderr, "cannot save %s\n", qPrintable(path));
        g_ok = false;
        return;
    }
    std::printf("%s (%d x %d)\n", qPrintable(path), pixmap.width(), pixmap.height());
}

void Fail(const char* what) {
    std::fprintf(stderr, "screenshots: %s\n", what);
    g_ok = false;
}

} // namespace

int main(int argc, char** argv) {
    waypatch::CUpdaterApp app(argc, argv);
    QStringList args = app.arguments().mid(1);
    g_palette = args.removeAll(QStringLiteral("--palette")) > 0;
    g_outDir = args.isEmpty() ? QStringLiteral("docs/screenshots") : args.first();
    QDir().mkpath(g_outDir);

    // At the pace of a real line, so the transfer lasts long enough for its picture.
    DevSim device({QStringLiteral("--version"), QStringLiteral("V100"), QStringLiteral("--paced")});
    if (device.Path().isEmpty()) {
        Fail("the simulated device did not start");
        return 1;
    }
    PortsVariable ports({device.Path()});

    QTemporaryDir dir;
    const QString package = dir.filePath(QStringLiteral("gps-v200.dat"));
    if (!WriteFile(package, MakePackage(6000, 60000, "V200"))) {
        Fail("cannot write the package");
        return 1;
    }

    waypatch::ui::CUpdaterDialog dialog;
    dialog.SetOpenFileChooser([&](const waypatch::OpenFileRequest&) { return std::optional<QString>(package); });
    dialog.show();
    if (!QTest::qWaitForWindowExposed(&dialog))
        Fail("the window was not shown");
    Shot(dialog, QStringLiteral("startup.png"));

    QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("1015")), Qt::LeftButton);
    Shot(dialog, QStringLiteral("selected.png"));

    auto* progress = dialog.findChild<QProgressBar*>(QStringLiteral("1005"));
    bool transferShot = false;
    QObject::connect(progress, &QProgressBar::valueChanged, &dialog, [&](int value) {
        if (transferShot || value < 40)
            return;
        transferShot = true;
        // After the tick that moved the bar has returned.
        QTimer::singleShot(0, &dialog, [&] { Shot(dialog, QStringLiteral("transfer.png")); });
    });
    ModalAnswerer answerer;
    answerer.onBox = [&](QMessageBox& box) {
        if (!QTest::qWaitForWindowExposed(&box))
            Fail("the message box was not shown");
        if (box.text() == QString::fromUtf8(waypatch::texts::kSuccessBox))
            Shot(dialog, QStringLiteral("success.png"));
    };
    QSignalSpy answered(&answerer, &ModalAnswerer::answered);
    QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("1012")), Qt::LeftButton);
    if (!answered.wait(60000))
        Fail("no message box came");
    if (answerer.Texts() != QStringList{QString::fromUtf8(waypatch::texts::kSuccessBox)})
        Fail(qPrintable(QStringLiteral("unexpected boxes: ") + answerer.Texts().join(QStringLiteral(" | "))));
    if (!transferShot)
        Fail("the transfer went by without a picture");
    Shot(dialog, QStringLiteral("done.png")); // the box closed: the log ends with the result

    // The adapter pulled out in the middle of the GPS data.
    {
        DevSim lost({QStringLiteral("--version"), QStringLiteral("V100"), QStringLiteral("--paced"),
                     QStringLiteral("--hangup-at"), QStringLiteral("gps:40")});
        PortsVariable lostPort({lost.Path()});
        answerer.onBox = nullptr;
        answered.clear();
        QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("1012")), Qt::LeftButton);
        if (!answered.wait(60000) || answerer.Texts().last() != QString::fromUtf8(waypatch::texts::kNoResponseBox))
            Fail("the lost line did not end the run with its box");
        Shot(dialog, QStringLiteral("lost.png"));
    }

    // A port on which nothing answers (a device without power, a wrong cable): the box, then the
    // log with the cause once it is closed.
    {
        DevSim mute({QStringLiteral("--mute")});
        PortsVariable mutePort({mute.Path()});
        answered.clear();
        QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("1012")), Qt::LeftButton);
        if (!answered.wait(60000) || answerer.Texts().last() != QString::fromUtf8(waypatch::texts::kNoFurtherPort))
            Fail("the silent port did not end the run with its box");
        Shot(dialog, QStringLiteral("nodevice.png"));
    }

    // The About box, over the window.
    QTimer::singleShot(0, &dialog, [&] {
        if (auto* about = qobject_cast<waypatch::ui::CAboutDialog*>(QApplication::activeModalWidget())) {
            if (!QTest::qWaitForWindowExposed(about))
                Fail("the About box was not shown");
            Shot(dialog, QStringLiteral("about.png"));
            about->accept();
        } else {
            Fail("the About box did not open");
        }
    });
    if (auto* about = dialog.findChild<QAction*>(QStringLiteral("aboutAction")))
        about->trigger();
    else
        dialog.OnAbout();

    dialog.close();

    // The station window on a 1366 x 768 screen, eight ports in the middle of a run: five devices
    // at work, one up to date, one refusing to the end, and a port whose adapter is not plugged in.
    {
        QStringList paths;
        std::vector<std::unique_ptr<DevSim>> devices;
        const QList<QStringList> kinds{
            {"--paced-sleep"},     {"--paced-sleep"},           {"--paced-sleep", "--version", "V150"},
            {"--version", "V200"}, {"--refuse", "program:3:4"}, {"--paced-sleep"},
            {"--paced-sleep"}};
        for (const QStringList& kind : kinds) {
            devices.push_back(std::make_unique<DevSim>(kind));
            paths << devices.back()->Path();
        }
        paths.insert(6, dir.filePath(QStringLiteral("ttyUSB7")));
        waypatch::ui::StationWindowOptions options;
        options.station.ports = paths;
        options.station.namedPorts = true;
        options.package = package;
        options.autoStart = true;
        options.recordPath = dir.filePath(QStringLiteral("station.jsonl"));
        waypatch::ui::CStationWindow station(options);
        station.showMaximized();
        if (!QTest::qWaitForWindowExposed(&station))
            Fail("the station window was not shown");
        const auto busy = [&] {
            int updating = 0;
            for (int i = 0; i < station.GetStation().PortCount(); ++i) {
                const auto& port = station.GetStation().Port(i);
                updating += port.status == waypatch::PortStatus::Updating && port.facts.percent >= 30;
            }
            return updating >= 4;
        };
        if (!QTest::qWaitFor(busy, 60000))
            Fail("the station's runs did not get going");
        Shot(station, QStringLiteral("station.png"));
        station.GetStation().Stop();
        if (!QTest::qWaitFor([&] { return !station.GetStation().IsRunning(); }, 10000))
            Fail("the station's runs did not stop");
    }

    // The station window as the user's guide shows it, small enough for the help window: four
    // cables left in the hub. On the first a device was upgraded, on the second one is in the
    // middle of its GPS data, nothing is attached to the third, and the device that refused a block
    // to the end was taken off the fourth (its result stays in view).
    {
        DevSim done({QStringLiteral("--cable"), QStringLiteral("--attached")});
        DevSim busy({QStringLiteral("--cable"), QStringLiteral("--attached"), QStringLiteral("--paced-sleep")});
        DevSim empty({QStringLiteral("--cable")});
        DevSim refusing({QStringLiteral("--cable"), QStringLiteral("--attached"), QStringLiteral("--refuse"),
                         QStringLiteral("program:3:9")});
        waypatch::ui::StationWindowOptions options;
        options.station.ports = QStringList{done.Path(), busy.Path(), empty.Path(), refusing.Path()};
        options.station.namedPorts = true;
        options.package = package;
        options.autoStart = true;
        options.recordPath = dir.filePath(QStringLiteral("guide.jsonl"));
        waypatch::ui::CStationWindow station(options);
        station.resize(760, 620); // four tiles, the day's chart and the record line
        station.show();
        if (!QTest::qWaitForWindowExposed(&station))
            Fail("the small station window was not shown");
        const auto ended = [&](int slot, waypatch::PortStatus status, waypatch::RunOutcome outcome) {
            const auto& port = station.GetStation().Port(slot);
            return port.status == status && port.last && port.last->outcome == outcome;
        };
        bool takenOff = false;
        const auto ready = [&] {
            if (!takenOff && ended(3, waypatch::PortStatus::Finished, waypatch::RunOutcome::Refused)) {
                refusing.Detach();
                takenOff = true;
            }
            const auto& sending = station.GetStation().Port(1);
            return ended(0, waypatch::PortStatus::Finished, waypatch::RunOutcome::Upgraded) &&
                   ended(3, waypatch::PortStatus::Waiting, waypatch::RunOutcome::Refused) &&
                   sending.status == waypatch::PortStatus::Updating && sending.facts.phase == waypatch::Phase::Gps &&
                   sending.facts.percent >= 30;
        };
        if (!QTest::qWaitFor(ready, 60000))
            Fail("the small station's runs did not reach their states");
        Shot(station, QStringLiteral("station-four.png"));
        station.GetStation().Stop();
        QTest::qWaitFor([&] { return !station.GetStation().IsRunning(); }, 10000);
    }
    return g_ok ? 0 : 1;
}
