// SPDX-License-Identifier: Apache-2.0
// Takes the pictures of the window for the README and the user's guide: start-up, after a package
// was chosen, during a transfer, at the success box and after it, after an adapter was pulled out,
// after a port on which nothing answered, and the About box; then the station window; last the
// vendor's feed in the window. Run under a display
// (scripts/screenshot.sh starts Xvfb); the simulated device plays the device.
//
//   waypatch-screenshots OUTDIR [--palette]
//       starts the simulated devices itself, on pseudo-terminals (not on Windows)
//   waypatch-screenshots OUTDIR --update [FEED KEYS PACKAGE]
//       the vendor's feed in the window only, served from 127.0.0.1: a newer package as a line,
//       being downloaded, chosen; from the feed folder FEED signed by the key in KEYS, with PACKAGE
//       chosen before (under wine, made by scripts/screenshot-windows.sh), or made here
//   waypatch-screenshots OUTDIR --palette --guide PORTS DETACH_FILE PACKAGE
//       the user's guide's pictures only, against devices someone else started behind the ports of
//       PORTS (comma-separated; under wine, COM ports mapped to the simulators, see
//       scripts/screenshot-windows.sh): the device to upgrade (V100), one that hangs up in its GPS
//       data, one that never answers, and four cables for the small station window (a device to
//       upgrade, a slow one, none, one that refuses a block to the end). DETACH_FILE is created
//       when the refusing device is to be taken off its cable. The sample package is written to
//       PACKAGE, where the pictures show it.
//
// Each state is taken in a window of its own, so nothing of an earlier run shows in it. A picture
// whose page refers to the window's parts gets a file NAME.callouts beside it: a number and a
// point in the picture a line, where the script draws numbered marks.

#ifndef Q_OS_WIN
#include "DevSim.h"
#endif
#include "HttpServer.h"
#include "ModalAnswerer.h"
#include "PackageFile.h"
#include "PortsVariable.h"
#include "Signing.h"
#include "app/UpdaterApp.h"
#include "lang/Language.h"
#include "ui/AboutDialog.h"
#include "ui/StationWindow.h"
#include "ui/UpdateBar.h"
#include "ui/UpdaterDialog.h"
#include "update/Publish.h"
#include "update/UpdateState.h"
#include "upgrade/Texts.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace {

QString g_outDir;
bool g_palette = false; // --palette: 256 colours, for the user's guide, whose pictures ship with the program
bool g_ok = true;

using Callouts = std::vector<std::pair<int, QWidget*>>;

// What the screen shows inside the window's frame, message boxes on top of it included; with
// callouts, the point of each numbered part (its top-left corner) in NAME.callouts.
void Shot(QWidget& window, const QString& name, const Callouts& callouts = {}) {
    // Time for the window manager and the paint events of whatever was just opened or changed.
    QTest::qWait(300);
    // A grab can fail (1 x 1 pixel) while the window manager is still placing the first window on
    // a busy machine: taken again a few times, and a failure, not a picture of one pixel.
    QRect frame;
    QPixmap pixmap;
    const auto whole = [&] { // to the pixel, as a scale of 150 % rounds
        const QSizeF size = pixmap.deviceIndependentSize();
        return std::abs(size.width() - frame.width()) <= 1 && std::abs(size.height() - frame.height()) <= 1;
    };
    for (int attempt = 0; attempt < 10; ++attempt) {
        if (attempt > 0)
            QTest::qWait(500);
        frame = window.frameGeometry();
        pixmap = window.screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
        if (whole())
            break;
    }
    const QString path = QDir(g_outDir).filePath(name);
    if (!whole()) {
        std::fprintf(stderr, "%s: the screen gave %d x %d pixels for a window of %d x %d\n", qPrintable(name),
                     pixmap.width(), pixmap.height(), frame.width(), frame.height());
        g_ok = false;
        return;
    }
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
    if (callouts.empty())
        return;
    QFile marks(path + QStringLiteral(".callouts"));
    if (!marks.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(marks.fileName()));
        g_ok = false;
        return;
    }
    // In the picture's pixels; the mark sits just above the part's top-left corner, where it covers
    // the least of the part, inside the picture.
    const qreal ratio = pixmap.devicePixelRatio();
    for (const auto& [number, part] : callouts) {
        if (!part) {
            std::fprintf(stderr, "%s: part %d of the callouts is missing\n", qPrintable(name), number);
            g_ok = false;
            continue;
        }
        const QPoint corner = part->mapToGlobal(QPoint(-3, -8)) - frame.topLeft();
        const int x = std::clamp(int(corner.x() * ratio), 11, pixmap.width() - 12);
        const int y = std::clamp(int(corner.y() * ratio), 11, pixmap.height() - 12);
        marks.write(QStringLiteral("%1 %2 %3\n").arg(number).arg(x).arg(y).toUtf8());
    }
}

void Fail(const char* what) {
    std::fprintf(stderr, "screenshots: %s\n", what);
    g_ok = false;
}

// Where the devices of the pictures are, by port.
struct Devices {
    QString upgrade;    // version V100, at the pace of a real line
    QString lost;       // hangs up in the middle of the GPS data
    QString mute;       // never answers
    QStringList cables; // the small station: upgraded, slow, nothing attached, refusing
    std::function<void()> detachRefusing;
};

// A fresh window, shown, whose 选择升级文件 picks `package`.
std::unique_ptr<waypatch::ui::CUpdaterDialog> NewWindow(const QString& package) {
    auto dialog = std::make_unique<waypatch::ui::CUpdaterDialog>();
    dialog->SetOpenFileChooser([package](const waypatch::OpenFileRequest&) { return std::optional<QString>(package); });
    dialog->show();
    if (!QTest::qWaitForWindowExposed(dialog.get()))
        Fail("the window was not shown");
    return dialog;
}

void Press(waypatch::ui::CUpdaterDialog& dialog, const char* button) {
    QTest::mouseClick(dialog.findChild<QPushButton*>(QLatin1String(button)), Qt::LeftButton);
}

// The single window: start-up, package chosen, transfer, success box, after it; the adapter
// pulled out; a port with nothing answering. `readme` adds the About box.
void SingleWindowShots(const Devices& devices, const QString& package, bool readme) {
    ModalAnswerer answerer;
    QSignalSpy answered(&answerer, &ModalAnswerer::answered);
    {
        PortsVariable ports({devices.upgrade});
        auto dialog = NewWindow(package);
        QWidget* versions = nullptr;
        for (QGroupBox* group : dialog->findChildren<QGroupBox*>()) {
            if (group->title() == waypatch::lang::Tr("版本信息"))
                versions = group;
        }
        Shot(*dialog, QStringLiteral("startup.png"),
             {{1, dialog->findChild<QLabel*>(QStringLiteral("145"))},
              {2, versions},
              {3, dialog->findChild<QWidget*>(QStringLiteral("1019"))},
              {4, dialog->findChild<QWidget*>(QStringLiteral("1015"))},
              {5, dialog->findChild<QWidget*>(QStringLiteral("1012"))},
              {6, dialog->findChild<QWidget*>(QStringLiteral("1034"))},
              {7, dialog->findChild<QWidget*>(QStringLiteral("1005"))}});

        Press(*dialog, "1015");
        Shot(*dialog, QStringLiteral("selected.png"));

        auto* progress = dialog->findChild<QProgressBar*>(QStringLiteral("1005"));
        bool transferShot = false;
        QObject::connect(progress, &QProgressBar::valueChanged, dialog.get(), [&](int value) {
            if (transferShot || value < 40)
                return;
            transferShot = true;
            // After the tick that moved the bar has returned.
            QTimer::singleShot(0, dialog.get(), [&] { Shot(*dialog, QStringLiteral("transfer.png")); });
        });
        answerer.onBox = [&](QMessageBox& box) {
            if (!QTest::qWaitForWindowExposed(&box))
                Fail("the message box was not shown");
            if (box.text() == waypatch::lang::Tr(waypatch::texts::kSuccessBox))
                Shot(*dialog, QStringLiteral("success.png"));
        };
        Press(*dialog, "1012");
        if (!answered.wait(60000))
            Fail("no message box came");
        if (answerer.Texts() != QStringList{waypatch::lang::Tr(waypatch::texts::kSuccessBox)})
            Fail(qPrintable(QStringLiteral("unexpected boxes: ") + answerer.Texts().join(QStringLiteral(" | "))));
        if (!transferShot)
            Fail("the transfer went by without a picture");
        Shot(*dialog, QStringLiteral("done.png")); // the box closed: the log ends with the result

        if (readme) {
            // The About box, over the window.
            QTimer::singleShot(0, dialog.get(), [&] {
                if (auto* about = qobject_cast<waypatch::ui::CAboutDialog*>(QApplication::activeModalWidget())) {
                    if (!QTest::qWaitForWindowExposed(about))
                        Fail("the About box was not shown");
                    Shot(*dialog, QStringLiteral("about.png"));
                    about->accept();
                } else {
                    Fail("the About box did not open");
                }
            });
            if (auto* about = dialog->findChild<QAction*>(QStringLiteral("aboutAction")))
                about->trigger();
            else
                dialog->OnAbout();
        }
        dialog->close();
    }
    answerer.onBox = nullptr;

    // The adapter pulled out in the middle of the GPS data.
    {
        PortsVariable ports({devices.lost});
        auto dialog = NewWindow(package);
        Press(*dialog, "1015");
        answered.clear();
        Press(*dialog, "1012");
        if (!answered.wait(60000) || answerer.Texts().last() != waypatch::lang::Tr(waypatch::texts::kNoResponseBox))
            Fail("the lost line did not end the run with its box");
        // The line that says which port went away and where the run stopped sits just above the
        // cause: scrolled up to it, as the guide tells the reader to.
        auto* log = dialog->findChild<QPlainTextEdit*>(QStringLiteral("1034"));
        // Its words between the port and the place, in the language the windows speak.
        const QString wentAway = waypatch::lang::Tr(waypatch::texts::kPortLost)
                                     .section(QStringLiteral("%1"), 1)
                                     .section(QStringLiteral("%2"), 0, 0);
        const QTextBlock lostLine = log->document()->find(wentAway).block();
        if (!lostLine.isValid())
            Fail("the log does not say the port went away");
        else
            log->verticalScrollBar()->setValue(lostLine.blockNumber());
        Shot(*dialog, QStringLiteral("lost.png"));
        dialog->close();
    }

    // A port on which nothing answers (a device without power, a wrong cable): the box, then the
    // log with the cause once it is closed.
    {
        PortsVariable ports({devices.mute});
        auto dialog = NewWindow(package);
        Press(*dialog, "1015");
        answered.clear();
        Press(*dialog, "1012");
        if (!answered.wait(60000) || answerer.Texts().last() != waypatch::lang::Tr(waypatch::texts::kNoFurtherPort))
            Fail("the silent port did not end the run with its box");
        Shot(*dialog, QStringLiteral("nodevice.png"));
        dialog->close();
    }
}

// The station window as the user's guide shows it, small enough for the help window: four cables
// left in the hub. On the first a device was upgraded, on the second one is in the middle of its GPS
// data, nothing is attached to the third, and the device that refused a block to the end was taken
// off the fourth (its result stays in view). An empty `recordPath` keeps the window's own, in the
// documents folder.
void StationFourShot(const Devices& devices, const QString& package, const QString& recordPath) {
    waypatch::ui::StationWindowOptions options;
    options.station.ports = devices.cables;
    options.station.namedPorts = true;
    options.package = package;
    options.autoStart = true;
    options.recordPath = recordPath;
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
            devices.detachRefusing();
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
    auto* tiles = station.findChild<QWidget*>(QStringLiteral("tiles"));
    Shot(station, QStringLiteral("station-four.png"),
         {{1, station.findChild<QWidget*>(QStringLiteral("select"))},
          {2, station.findChild<QWidget*>(QStringLiteral("auto"))},
          {3, tiles},
          {4, station.findChild<QWidget*>(QStringLiteral("dayChart"))},
          {5, station.findChild<QWidget*>(QStringLiteral("recordLine"))}});
    station.GetStation().Stop();
    if (!QTest::qWaitFor([&] { return !station.GetStation().IsRunning(); }, 10000))
        Fail("the small station's runs did not stop");
}

// A vendor's feed: its folder (feed.json and the package V210, each signed), the folder of the
// vendor's public key, and the package V200 the window has chosen before.
struct UpdateFeed {
    QString folder;
    QString keys;
    QString oldPackage;
};

#ifndef Q_OS_WIN
// The feed made here, with a key of minisign's made for it.
std::optional<UpdateFeed> MakeUpdateFeed(const QDir& dir, const SigningKey& key) {
    const QString oldPackage = dir.filePath(QStringLiteral("gps-v200.dat"));
    const QString newPackage = dir.filePath(QStringLiteral("gps-v210.dat"));
    const QString folder = dir.filePath(QStringLiteral("feed"));
    if (!key.IsValid() || !WriteFile(oldPackage, MakePackage(6000, 60000, "V200")) || !key.Sign(oldPackage) ||
        !WriteFile(newPackage, MakePackage(6000, 60000, "V210")) || !key.Sign(newPackage) || !QDir().mkpath(folder))
        return std::nullopt;
    waypatch::update::PublishOptions options;
    options.notes = QString::fromUtf8("新增测速点 1200 个");
    options.date = QDate(2026, 12, 20);
    const waypatch::update::PublishResult published = waypatch::update::Publish(folder, newPackage, options);
    if (!published.error.IsEmpty() || !key.Sign(published.feedPath))
        return std::nullopt;
    return UpdateFeed{folder, key.KeysFolder(), oldPackage};
}
#endif

// The feed in the window, served over HTTP from 127.0.0.1: the newer package as a line, being
// downloaded (a little at a time, so the progress shows), then chosen. What the updates remember
// goes to `work`, and with `ownLibrary` the package library too (else the user's, as the guide
// shows it).
void UpdateShots(const UpdateFeed& feed, const QString& work, bool ownLibrary) {
    const KeysVariable keys(feed.keys);
    if (ownLibrary)
        qputenv("WAYPATCH_LIBRARY", QFile::encodeName(QDir(work).filePath(QStringLiteral("library"))));
    qputenv("WAYPATCH_STATE", QFile::encodeName(QDir(work).filePath(QStringLiteral("state"))));
    HttpServer server;
    if (!server.IsListening()) {
        Fail("the feed's server did not start");
        return;
    }
    server.PutFolder("/feed/", feed.folder);
    server.Change("/feed/gps-v210.dat", [](Served& served) { served.chunkDelayMs = 30; });
    waypatch::update::UpdateState().SetFeedSetting(server.Url(QStringLiteral("feed/")));

    auto dialog = NewWindow(feed.oldPackage);
    Press(*dialog, "1015");
    waypatch::ui::CUpdateBar& bar = dialog->UpdateBar();
    bar.CheckNow();
    if (!QTest::qWaitFor([&] { return bar.Offers(); }, 20000)) {
        Fail(qPrintable(QStringLiteral("the feed offered nothing: ") + bar.Line()));
        return;
    }
    Shot(*dialog, QStringLiteral("update-offer.png"));
    auto* progress = bar.findChild<QProgressBar*>(QStringLiteral("updateProgress"));
    QTest::mouseClick(bar.findChild<QPushButton*>(QStringLiteral("updateAction")), Qt::LeftButton);
    if (!QTest::qWaitFor([&] { return progress->maximum() > 0 && progress->value() >= progress->maximum() / 3; },
                         20000))
        Fail("the download showed no progress");
    Shot(*dialog, QStringLiteral("update-download.png"));
    if (!QTest::qWaitFor([&] { return dialog->Engine().State().packageVersion == "V210"; }, 30000))
        Fail(qPrintable(QStringLiteral("the package downloaded was not chosen: ") + bar.Line()));
    Shot(*dialog, QStringLiteral("update-chosen.png"));
    dialog->close();
}

} // namespace

int main(int argc, char** argv) {
    waypatch::CUpdaterApp app(argc, argv);
    QStringList args = app.arguments().mid(1);
    g_palette = args.removeAll(QStringLiteral("--palette")) > 0;
    QStringList guide;
    if (const int at = args.indexOf(QStringLiteral("--guide")); at >= 0) {
        guide = args.mid(at + 1, 3);
        args = args.mid(0, at) + args.mid(at + 4);
        if (guide.size() != 3) {
            Fail("--guide needs the ports, the file that asks for the detach and the package's path");
            return 2;
        }
    }
    // --update [FEED KEYS PACKAGE]: the pictures of the feed only; from a feed made elsewhere (under
    // wine, where minisign is not at hand), or made here.
    std::optional<UpdateFeed> givenFeed;
    bool updateOnly = false;
    if (const int at = args.indexOf(QStringLiteral("--update")); at >= 0) {
        updateOnly = true;
        const QStringList rest = args.mid(at + 1);
        if (rest.size() >= 3 && !rest[0].startsWith(QLatin1String("--"))) {
            givenFeed = UpdateFeed{rest[0], rest[1], rest[2]};
            args = args.mid(0, at) + args.mid(at + 4);
        } else {
            args.removeAt(at);
        }
    }
    g_outDir = args.isEmpty() ? QStringLiteral("docs/screenshots") : args.first();
    QDir().mkpath(g_outDir);

    QTemporaryDir dir;
    if (givenFeed) {
        UpdateShots(*givenFeed, dir.filePath(QStringLiteral("update")), false);
        return g_ok ? 0 : 1;
    }
    const QString package = guide.isEmpty() ? dir.filePath(QStringLiteral("gps-v200.dat")) : guide[2];
    if (!WriteFile(package, MakePackage(6000, 60000, "V200"))) {
        Fail("cannot write the package");
        return 1;
    }

    if (!guide.isEmpty()) {
        const QStringList ports = guide[0].split(QLatin1Char(','));
        if (ports.size() != 7) {
            Fail("--guide needs seven ports");
            return 2;
        }
        const QString detachFile = guide[1];
        Devices devices{ports[0], ports[1], ports[2], ports.mid(3), [detachFile] {
                            QFile request(detachFile);
                            if (!request.open(QIODevice::WriteOnly))
                                Fail("cannot ask for the detach");
                        }};
        SingleWindowShots(devices, package, false);
        StationFourShot(devices, package, QString());
        return g_ok ? 0 : 1;
    }

#ifdef Q_OS_WIN
    Fail(updateOnly ? "on Windows the feed comes from outside: --update FEED KEYS PACKAGE"
                    : "on Windows the devices come from outside: --guide PORTS DETACH_FILE");
    return 2;
#else
    if (updateOnly) {
        const SigningKey key;
        const QDir feedDir(dir.filePath(QStringLiteral("vendor")));
        QDir().mkpath(feedDir.path());
        if (const auto feed = MakeUpdateFeed(feedDir, key))
            UpdateShots(*feed, dir.filePath(QStringLiteral("update")), true);
        else
            Fail("cannot make the feed (minisign)");
        return g_ok ? 0 : 1;
    }
    // At the pace of a real line, so the transfer lasts long enough for its picture.
    DevSim device({QStringLiteral("--version"), QStringLiteral("V100"), QStringLiteral("--paced")});
    DevSim lost({QStringLiteral("--version"), QStringLiteral("V100"), QStringLiteral("--paced"),
                 QStringLiteral("--hangup-at"), QStringLiteral("gps:40")});
    DevSim mute({QStringLiteral("--mute")});
    if (device.Path().isEmpty() || lost.Path().isEmpty() || mute.Path().isEmpty()) {
        Fail("the simulated device did not start");
        return 1;
    }
    SingleWindowShots({device.Path(), lost.Path(), mute.Path(), {}, {}}, package, true);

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

    {
        DevSim done({QStringLiteral("--cable"), QStringLiteral("--attached")});
        DevSim busy({QStringLiteral("--cable"), QStringLiteral("--attached"), QStringLiteral("--paced-sleep")});
        DevSim empty({QStringLiteral("--cable")});
        DevSim refusing({QStringLiteral("--cable"), QStringLiteral("--attached"), QStringLiteral("--refuse"),
                         QStringLiteral("program:3:9")});
        Devices cables;
        cables.cables = QStringList{done.Path(), busy.Path(), empty.Path(), refusing.Path()};
        cables.detachRefusing = [&] { refusing.Detach(); };
        StationFourShot(cables, package, dir.filePath(QStringLiteral("guide.jsonl")));
    }

    {
        const SigningKey key;
        const QDir feedDir(dir.filePath(QStringLiteral("vendor")));
        QDir().mkpath(feedDir.path());
        if (const auto feed = MakeUpdateFeed(feedDir, key))
            UpdateShots(*feed, dir.filePath(QStringLiteral("update")), true);
        else
            Fail("cannot make the feed (minisign)");
    }
    return g_ok ? 0 : 1;
#endif
}
