// SPDX-License-Identifier: Apache-2.0
// The station window against simulated devices on pseudo-terminals: devices with their own
// faults side by side, plugged in and out with 插上即升级, started by hand without it, the record
// exported as a spreadsheet, the window closed on runs under way, and packages refused by their
// signature at selection.

#include "DevSim.h"
#include "ModalAnswerer.h"
#include "PackageFile.h"
#include "Signing.h"
#include "Text.h"
#include "station/RecordCsv.h"
#include "ui/DayChart.h"
#include "ui/ExportDialog.h"
#include "ui/PortTile.h"
#include "ui/Settings.h"
#include "ui/StationWindow.h"
#include "ui/TrustLabel.h"
#include "upgrade/Texts.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

using namespace waypatch;
using waypatch::ui::CStationWindow;

namespace {

ui::StationWindowOptions Options(const QStringList& ports, const QString& package, bool autoStart,
                                 const QString& record) {
    ui::StationWindowOptions options;
    options.station.ports = ports;
    options.station.namedPorts = true;
    options.station.settleMs = 300;
    options.station.pollMs = 100;
    options.station.askMs = 200;
    options.station.goneMs = 1200;
    options.package = package;
    options.autoStart = autoStart;
    options.recordPath = record;
    return options;
}

QWidget* Tile(const CStationWindow& window, const QString& path) {
    return window.findChild<QWidget*>(QStringLiteral("tile:") + path);
}

QString TileText(const CStationWindow& window, const QString& path, const char* part) {
    QWidget* tile = Tile(window, path);
    auto* label = tile ? tile->findChild<QLabel*>(QString::fromLatin1(part)) : nullptr;
    return label ? label->text() : QStringLiteral("<no %1>").arg(QLatin1String(part));
}

QPushButton* TileButton(const CStationWindow& window, const QString& path) {
    QWidget* tile = Tile(window, path);
    return tile ? tile->findChild<QPushButton*>(QStringLiteral("action")) : nullptr;
}

QString Counts(const CStationWindow& window) {
    return window.findChild<QLabel*>(QStringLiteral("counts"))->text();
}

// What the window writes to standard error while this lives.
class StderrCapture {
public:
    explicit StderrCapture(const QString& path) : m_path(path) {
        std::fflush(stderr);
        m_saved = ::dup(2);
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(fd, 2);
        ::close(fd);
    }
    ~StderrCapture() {
        std::fflush(stderr);
        ::dup2(m_saved, 2);
        ::close(m_saved);
    }
    QStringList Lines() const {
        std::fflush(stderr);
        QFile file(m_path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))
                                              : QStringList();
    }

private:
    QString m_path;
    int m_saved = -1;
};

int RecordLines(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? int(file.readAll().count('\n')) : 0;
}

QList<QJsonObject> RecordObjects(const QString& path) {
    QFile file(path);
    QList<QJsonObject> objects;
    if (file.open(QIODevice::ReadOnly)) {
        while (!file.atEnd())
            objects << QJsonDocument::fromJson(file.readLine()).object();
    }
    return objects;
}

// A run's span on the wall clock, from its record line (its end, and the seconds it took).
struct Span {
    qint64 startMs;
    qint64 endMs;
};
Span SpanOf(const QJsonObject& line) {
    const qint64 end = QDateTime::fromString(line["time"].toString(), Qt::ISODateWithMs).toMSecsSinceEpoch();
    return {end - qint64(line["seconds"].toDouble() * 1000), end};
}

} // namespace

class TestStationWindow : public QObject {
    Q_OBJECT
private slots:
    void fourDevicesWithTheirOwnFaults();
    void aTileShowsTheBlockUnderWayItsBarAndTheTimeTaken();
    void destroyedDuringRunsTheWindowRecordsThemInterrupted();
    void plugInUnplugAndPlugInAgain();
    void cablesLeftInTheHub();
    void withoutAutoStartDevicesWaitForAStart();
    void exportedRecordReadsBackInExcelsForm();
    void exportOverDaysJoinsOtherPCsFoldersOnce();
    void settingsComeBackInTheNextWindowAndStaleOnesGoQuietly();
    void cellsThatASpreadsheetWouldRunAreGuarded();
    void closingDuringRunsAsksThenRecordsThemInterrupted();
    void aRecordThatTakesNoLineStopsNewRunsAndSaysSo();
    void refusedPackagesAreRefusedAtSelection();
    void eightTilesFitASmallScreenAndMoreScroll();

private:
    QTemporaryDir m_dir;
    PackageFolder m_packages;
};

void TestStationWindow::fourDevicesWithTheirOwnFaults() {
    DevSim good({"--paced-sleep"});
    DevSim refusing({"--refuse", "program:1:4"});
    DevSim hanging({"--hangup-at", "gps:1"});
    DevSim current({"--version", "V200"});
    const QStringList ports{good.Path(), refusing.Path(), hanging.Path(), current.Path()};
    const QString record = m_dir.filePath(QStringLiteral("four.jsonl"));
    CStationWindow window(Options(ports, m_packages.Write(64 * 8, 256 * 8), true, record));
    window.show();
    QTRY_COMPARE_WITH_TIMEOUT(RecordLines(record), 4, 20000);
    // The tiles follow on their refresh timer, not with the record: each is awaited.
    QTRY_COMPARE(TileText(window, good.Path(), "state"), U("升级成功"));
    QTRY_COMPARE(TileText(window, good.Path(), "versions"), U("版本：V100 → V200"));
    QTRY_COMPARE(TileText(window, current.Path(), "state"), U("已是最新版本"));
    QTRY_COMPARE(TileText(window, refusing.Path(), "state"), U("升级失败"));
    QVERIFY2(TileText(window, refusing.Path(), "cause").contains(U("4 次拒收程序数据第 2/8 块")),
             qPrintable(TileText(window, refusing.Path(), "cause")));
    // The simulator leaves when it hangs up, as a pulled adapter does: the tile says so and keeps
    // the result.
    QTRY_COMPARE(TileText(window, hanging.Path(), "state"), U("已拔出（升级失败）"));
    QVERIFY2(TileText(window, hanging.Path(), "cause").contains(U("被拔出")),
             qPrintable(TileText(window, hanging.Path(), "cause")));
    QCOMPARE(TileButton(window, refusing.Path())->text(), U("重试"));
    QVERIFY(TileText(window, good.Path(), "cause").isEmpty());
    QTRY_COMPARE(Counts(window), U("成功 1　失败 2　已是最新 1　进行中 0"));
    // Side by side, not one after another: no other device waited for the slow one, on the first
    // port, to end. (Whether a quick one was over before the slow one's answer came is up to how
    // the machine schedules the simulators, so that is not asked.)
    const QList<QJsonObject> lines = RecordObjects(record);
    QCOMPARE(lines.size(), 4);
    const auto slow = std::find_if(lines.begin(), lines.end(),
                                   [](const QJsonObject& line) { return line["outcome"].toString() == "upgraded"; });
    QVERIFY(slow != lines.end());
    const Span slowSpan = SpanOf(*slow);
    for (const QJsonObject& line : lines) {
        QVERIFY2(SpanOf(line).startMs < slowSpan.endMs,
                 qPrintable(QStringLiteral("%1 waited for the slow run").arg(line["port"].toString())));
    }
    good.Stop();
    QCOMPARE(good.GpsImage(), Pattern(256 * 8, 2));
}

// What a tile shows of a run: the block under way counted from 1, the bar at the run's percent,
// the time taken while it runs and once it has ended.
void TestStationWindow::aTileShowsTheBlockUnderWayItsBarAndTheTimeTaken() {
    const struct {
        const char* name;
        PortStatus status;
        Phase phase;
        int block, blocks, percent;
        std::optional<RunOutcome> outcome;
        double seconds;
        qint64 startedMs, nowMs;
        const char* section;
        int bar;
        const char* elapsed;
    } cases[] = {
        {"program data under way",
         PortStatus::Updating,
         Phase::Program,
         0,
         8,
         3,
         {},
         0,
         1000,
         1500,
         "程序数据 第 1/8 块",
         3,
         "用时 0.5 秒"},
        {"GPS data under way",
         PortStatus::Updating,
         Phase::Gps,
         4,
         8,
         57,
         {},
         0,
         1000,
         13400,
         "GPS数据 第 5/8 块",
         57,
         "用时 12 秒"},
        {"the last block",
         PortStatus::Updating,
         Phase::Gps,
         7,
         8,
         99,
         {},
         0,
         0,
         9240,
         "GPS数据 第 8/8 块",
         99,
         "用时 9.2 秒"},
        {"stopped in the middle", PortStatus::Finished, Phase::Gps, 2, 8, 40, RunOutcome::Interrupted, 3.24, -1, 99999,
         "GPS数据 第 3/8 块", 40, "用时 3.2 秒"},
        {"upgraded", PortStatus::Finished, Phase::Finished, 7, 8, 97, RunOutcome::Upgraded, 21.4, -1, 99999, "", 100,
         "用时 21 秒"},
    };
    for (const auto& c : cases) {
        ui::CPortTile tile(QStringLiteral("/dev/ttyUSB0"));
        StationPort port;
        port.path = QStringLiteral("/dev/ttyUSB0");
        port.status = c.status;
        port.facts.phase = c.phase;
        port.facts.block = c.block;
        port.facts.blocks = c.blocks;
        port.facts.percent = c.percent;
        port.facts.seconds = c.seconds;
        port.startedMs = c.startedMs;
        if (c.outcome)
            port.last = RunEnd{*c.outcome, port.facts};
        tile.Show(port, true, c.nowMs);
        const auto text = [&tile](const char* name) { return tile.findChild<QLabel*>(QLatin1String(name))->text(); };
        QVERIFY2(text("section") == U(c.section), c.name);
        QVERIFY2(tile.findChild<QProgressBar*>(QStringLiteral("progress"))->value() == c.bar, c.name);
        QVERIFY2(text("elapsed") == U(c.elapsed), qPrintable(QStringLiteral("%1: %2").arg(c.name, text("elapsed"))));
    }
}

// A window destroyed while runs are under way (a session's end, a test, an embedding), not
// closed: the runs are stopped and recorded as interrupted, and nothing of the window is touched.
void TestStationWindow::destroyedDuringRunsTheWindowRecordsThemInterrupted() {
    DevSim first({"--paced-sleep"});
    DevSim second({"--paced-sleep"});
    const QString record = m_dir.filePath(QStringLiteral("destroyed.jsonl"));
    auto window = std::make_unique<CStationWindow>(
        Options({first.Path(), second.Path()}, m_packages.Write(64, 256 * 200), true, record));
    window->show();
    QTRY_COMPARE_WITH_TIMEOUT(TileText(*window, first.Path(), "state"), U("正在更新GPS数据"), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(TileText(*window, second.Path(), "state"), U("正在更新GPS数据"), 10000);
    window.reset();
    const QList<QJsonObject> lines = RecordObjects(record);
    QCOMPARE(lines.size(), 2);
    for (const QJsonObject& line : lines)
        QCOMPARE(line["outcome"].toString(), QStringLiteral("interrupted"));
}

// With 插上即升级 a device is upgraded when it has settled, never twice while it stays plugged in;
// unplugged, its tile keeps the result; the next device on the port is upgraded again.
void TestStationWindow::plugInUnplugAndPlugInAgain() {
    const QString link = m_dir.filePath(QStringLiteral("ttyTILE"));
    const QString record = m_dir.filePath(QStringLiteral("plug.jsonl"));
    CStationWindow window(Options({link}, m_packages.Write(64 * 2, 256 * 2), true, record));
    window.show();
    QTRY_COMPARE(TileText(window, link, "state"), U("等待设备"));

    auto first = std::make_unique<DevSim>(QStringList{"--link", link});
    QTRY_COMPARE_WITH_TIMEOUT(TileText(window, link, "state"), U("升级成功"), 10000);
    // Left plugged in: asked whether it is still there, never run again.
    const int asked = first->CountLog("version ");
    QTRY_VERIFY_WITH_TIMEOUT(first->CountLog("version ") >= asked + 4, 5000);
    first->Stop();
    QCOMPARE(first->CountLog("finish "), 1);
    first.reset();
    QTRY_COMPARE(TileText(window, link, "state"), U("已拔出（升级成功）"));
    QCOMPARE(TileText(window, link, "versions"), U("版本：V100 → V200")); // the last result stays

    DevSim second({"--link", link, "--version", "V150"});
    QTRY_COMPARE_WITH_TIMEOUT(TileText(window, link, "versions"), U("版本：V150 → V200"), 10000);
    QTRY_COMPARE(TileText(window, link, "state"), U("升级成功"));
    QCOMPARE(RecordLines(record), 2);
    QTRY_COMPARE(Counts(window), U("成功 2　失败 0　已是最新 0　进行中 0"));
}

// Cables left in the hub: the tiles wait while nothing is attached (nothing counted or recorded),
// a device attached is upgraded and left alone, taken off its tile waits again with the last result
// in view, and the next device on the cable is upgraded. A failure counts under 失败.
void TestStationWindow::cablesLeftInTheHub() {
    DevSim cable({"--cable"});
    DevSim refusing({"--cable", "--refuse", "program:1:9"});
    const QString record = m_dir.filePath(QStringLiteral("cables.jsonl"));
    CStationWindow window(Options({cable.Path(), refusing.Path()}, m_packages.Write(64 * 3, 256), true, record));
    window.show();
    QTRY_VERIFY_WITH_TIMEOUT(cable.CountLog("nobody ") >= 6 && refusing.CountLog("nobody ") >= 6, 5000);
    QCOMPARE(TileText(window, cable.Path(), "state"), U("等待设备"));
    QCOMPARE(TileText(window, refusing.Path(), "state"), U("等待设备"));
    QCOMPARE(RecordLines(record), 0);
    QCOMPARE(Counts(window), U("成功 0　失败 0　已是最新 0　进行中 0"));

    cable.Attach();
    refusing.Attach();
    QTRY_COMPARE_WITH_TIMEOUT(TileText(window, cable.Path(), "state"), U("升级成功"), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(TileText(window, refusing.Path(), "state"), U("升级失败"), 10000);
    QTRY_COMPARE(Counts(window), U("成功 1　失败 1　已是最新 0　进行中 0"));
    const int asked = cable.CountLog("version ");
    QTRY_VERIFY_WITH_TIMEOUT(cable.CountLog("version ") >= asked + 6, 5000); // left attached
    QCOMPARE(cable.CountLog("finish "), 1);
    QCOMPARE(refusing.CountLog("program index=2 "), 0);
    QCOMPARE(TileButton(window, refusing.Path())->text(), U("重试"));

    cable.Detach();
    QTRY_COMPARE(TileText(window, cable.Path(), "state"), U("等待设备（上次：升级成功）"));
    QCOMPARE(TileText(window, cable.Path(), "versions"), U("版本：V100 → V200"));
    cable.Attach();
    QTRY_COMPARE_WITH_TIMEOUT(TileText(window, cable.Path(), "state"), U("升级成功"), 10000);
    QTRY_COMPARE(RecordLines(record), 3);
    QTRY_COMPARE(Counts(window), U("成功 2　失败 1　已是最新 0　进行中 0"));
    QCOMPARE(cable.CountLog("finish "), 2);
}

void TestStationWindow::withoutAutoStartDevicesWaitForAStart() {
    DevSim a;
    DevSim b;
    const QString record = m_dir.filePath(QStringLiteral("hand.jsonl"));
    CStationWindow window(Options({a.Path(), b.Path()}, m_packages.Write(64, 256), false, record));
    auto* batch = window.findChild<QSpinBox*>(QStringLiteral("batch"));
    batch->setValue(3);
    window.show();
    QTRY_COMPARE(TileText(window, a.Path(), "state"), U("设备已插入"));
    QCOMPARE(TileButton(window, a.Path())->text(), U("开始"));
    QTRY_VERIFY_WITH_TIMEOUT(a.CountLog("version ") >= 4, 5000); // asked, and not started
    QCOMPARE(a.CountLog("program "), 0);
    QCOMPARE(window.findChild<QLabel*>(QStringLiteral("remaining"))->text(), U("还剩 3 台"));

    QTest::mouseClick(TileButton(window, a.Path()), Qt::LeftButton); // one port alone
    QTRY_COMPARE_WITH_TIMEOUT(TileText(window, a.Path(), "state"), U("升级成功"), 10000);
    QCOMPARE(TileText(window, b.Path(), "state"), U("设备已插入"));
    QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("startAll")), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(TileText(window, b.Path(), "state"), U("升级成功"), 10000);
    QVERIFY2(a.CountLog("finish ") == 1, "start all started a finished device again");
    QTRY_COMPARE(window.findChild<QLabel*>(QStringLiteral("remaining"))->text(), U("还剩 1 台"));

    // Once more on a device just upgraded: only after saying yes.
    ModalAnswerer answerer;
    answerer.onBox = [](QMessageBox& box) { box.button(QMessageBox::No)->click(); };
    QTest::mouseClick(TileButton(window, a.Path()), Qt::LeftButton);
    QCOMPARE(answerer.boxes.size(), 1);
    QVERIFY(answerer.boxes[0].text.contains(U("刚刚已升级成功")));
    const int asked = a.CountLog("version ");
    QTRY_VERIFY_WITH_TIMEOUT(a.CountLog("version ") >= asked + 4, 5000);
    QCOMPARE(a.CountLog("finish "), 1);
    answerer.onBox = [](QMessageBox& box) { box.button(QMessageBox::Yes)->click(); };
    QTest::mouseClick(TileButton(window, a.Path()), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(RecordLines(record), 3, 10000);
    QTRY_COMPARE(window.findChild<QLabel*>(QStringLiteral("remaining"))->text(), U("本批已完成"));
}

void TestStationWindow::exportedRecordReadsBackInExcelsForm() {
    DevSim good;
    DevSim refusing({"--refuse", "program:0:9"});
    // A package named like a formula: its name comes from outside and goes into a cell.
    const QString package = m_dir.filePath(QStringLiteral("=HYPERLINK(1).dat"));
    QVERIFY(WriteFile(package, MakePackage(64, 0)));
    const QString record = m_dir.filePath(QStringLiteral("export.jsonl"));
    CStationWindow window(Options({good.Path(), refusing.Path()}, package, true, record));
    window.show();
    QTRY_COMPARE_WITH_TIMEOUT(RecordLines(record), 2, 15000);

    const QString csv = m_dir.filePath(QStringLiteral("day.csv"));
    const QDate today = QDate::currentDate();
    window.chooseExportDays = [&] { return std::optional<ui::ExportChoice>({today, today, {}}); };
    window.chooseExportFile = [&](const ui::ExportChoice&) { return std::optional<QString>(csv); };
    QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("export")), Qt::LeftButton);
    QFile file(csv);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY2(bytes.startsWith("\xEF\xBB\xBF"), "no byte order mark: Excel would not read it as UTF-8");
    const QStringList rows = QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QCOMPARE(rows.size(), 3);
    QVERIFY2(rows[0].startsWith(U("时间,电脑,操作员,端口,USB序列号,结果,失败类型,升级前版本,升级后版本")),
             qPrintable(rows[0]));
    // Each row by its port cell, whole: /dev/pts/1 is not /dev/pts/13.
    const QString goodRow = rows.filter(QLatin1Char(',') + good.Path() + QLatin1Char(',')).value(0);
    const QString refusedRow = rows.filter(QLatin1Char(',') + refusing.Path() + QLatin1Char(',')).value(0);
    QVERIFY2(goodRow.contains(U(",升级成功,,V100,V200,")), qPrintable(goodRow));
    // The tile's words and the tile's cause.
    QVERIFY2(refusedRow.contains(U(",升级失败,设备拒收数据,")), qPrintable(refusedRow));
    QVERIFY2(refusedRow.contains(TileText(window, refusing.Path(), "cause").mid(3)), qPrintable(refusedRow));
    // Today's totals, beside the chart of the day.
    QCOMPARE(window.findChild<ui::CDayChart*>()->TotalsText(),
             U("今天：升级成功 1　已是最新版本 0　升级失败 1　已中断 0　已拔出 0"));
    // The package's path, whatever folder it is in, never starts a cell with "=".
    QVERIFY2(!goodRow.contains(QStringLiteral(",=")) && !goodRow.contains(QStringLiteral(",\"=")), qPrintable(goodRow));
}

void TestStationWindow::exportOverDaysJoinsOtherPCsFoldersOnce() {
    // This PC's record with lines of three days (and one of today, from before the window),
    // another PC's folder with its own lines and a copy of this PC's file.
    const QDate today = QDate::currentDate();
    const auto line = [](const QDate& day, const char* outcome, const char* station) {
        const QDateTime noon(day, QTime(12, 0));
        return QStringLiteral(R"({"time":"%1","outcome":"%2","station":"%3","port":"COM1"})")
                   .arg(noon.toUTC().toString(Qt::ISODateWithMs), QLatin1String(outcome), QLatin1String(station))
                   .toUtf8() +
               '\n';
    };
    const QDate d1(2026, 12, 1), d2(2026, 12, 2), d3(2026, 12, 3);
    const QString own = m_dir.filePath(QStringLiteral("range/own.jsonl"));
    QDir().mkpath(QFileInfo(own).absolutePath());
    const QByteArray ownLines = line(d1, "upgraded", "PC1") + line(d2, "refused", "PC1") + line(d3, "upgraded", "PC1") +
                                line(today, "upgraded", "PC1");
    QVERIFY(WriteFile(own, ownLines));
    const QString other = m_dir.filePath(QStringLiteral("range/shared"));
    QDir().mkpath(other + QStringLiteral("/pc2"));
    QVERIFY(WriteFile(other + QStringLiteral("/pc1-copy.jsonl"), ownLines));
    QVERIFY(WriteFile(other + QStringLiteral("/pc2/2026-12-02.jsonl"), line(d2, "up-to-date", "PC2") + "{broken\n"));

    CStationWindow window(Options({m_dir.filePath(QStringLiteral("ttyRANGE"))}, QString(), false, own));
    // The day so far, read from the record as the window opens.
    QCOMPARE(window.findChild<ui::CDayChart*>()->Day().all.devices, 1);

    // The dialog: today unless changed; other PCs' folders added and removed.
    ui::CExportDialog dialog(today, {});
    QCOMPARE(dialog.Choice().from, today);
    QCOMPARE(dialog.Choice().to, today);
    dialog.chooseFolder = [&] { return other; };
    QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("addFolder")), Qt::LeftButton);
    QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("addFolder")), Qt::LeftButton); // once only
    dialog.findChild<QDateEdit*>(QStringLiteral("to"))->setDate(d3);
    dialog.findChild<QDateEdit*>(QStringLiteral("from"))->setDate(d2);
    const ui::ExportChoice choice = dialog.Choice();
    QCOMPARE(choice.folders, QStringList{QDir::toNativeSeparators(other)});
    QCOMPARE(choice.from, d2);
    QCOMPARE(choice.to, d3);

    const QString csv = m_dir.filePath(QStringLiteral("range.csv"));
    window.chooseExportDays = [&] { return std::optional<ui::ExportChoice>(choice); };
    window.chooseExportFile = [&](const ui::ExportChoice&) { return std::optional<QString>(csv); };
    QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("export")), Qt::LeftButton);
    QFile file(csv);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList rows =
        QString::fromUtf8(file.readAll().mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts).mid(1);
    // The 2nd and 3rd of this PC once each, though its file is in both places, and PC2's 2nd.
    QCOMPARE(rows.size(), 3);
    QVERIFY2(rows[0].contains(U(",PC1,,COM1,,升级失败,")), qPrintable(rows[0]));
    QVERIFY2(rows[1].contains(U(",PC2,,COM1,,已是最新版本,")), qPrintable(rows[1]));
    QVERIFY2(rows[2].contains(U(",PC1,,COM1,,升级成功,")), qPrintable(rows[2]));
    QVERIFY(rows[0].startsWith(d2.toString(Qt::ISODate)) && rows[2].startsWith(d3.toString(Qt::ISODate)));

    // A folder that is gone is said so, and no file is written.
    ModalAnswerer answerer;
    const QString gone = m_dir.filePath(QStringLiteral("range/gone"));
    window.chooseExportDays = [&] { return std::optional<ui::ExportChoice>({d2, d3, {gone}}); };
    window.chooseExportFile = [&](const ui::ExportChoice&) { return std::optional<QString>(csv + ".2"); };
    QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("export")), Qt::LeftButton);
    QTRY_COMPARE(answerer.boxes.size(), 1);
    QVERIFY2(answerer.boxes[0].text.contains(gone), qPrintable(answerer.boxes[0].text));
    QVERIFY(!QFile::exists(csv + ".2"));
}

void TestStationWindow::settingsComeBackInTheNextWindowAndStaleOnesGoQuietly() {
    const QString ini = m_dir.filePath(QStringLiteral("remember/waypatch.ini"));
    const QString package = m_dir.filePath(QStringLiteral("remember/v200.dat"));
    QDir().mkpath(QFileInfo(package).absolutePath());
    QVERIFY(WriteFile(package, MakePackage(64 * 2, 256 * 2)));
    const QString record = m_dir.filePath(QStringLiteral("remember.jsonl"));
    const QString port = m_dir.filePath(QStringLiteral("ttyREMEMBER"));
    {
        ui::Settings settings(ini);
        auto options = Options({port}, package, false, record);
        options.settings = &settings;
        CStationWindow window(options);
        window.findChild<QCheckBox*>(QStringLiteral("auto"))->setChecked(true);
        window.findChild<QSpinBox*>(QStringLiteral("batch"))->setValue(25);
        for (const auto& [name, text] : {std::pair{"operator", "王五"}, std::pair{"stationName", "BENCH-3"}}) {
            auto* edit = window.findChild<QLineEdit*>(QLatin1String(name));
            edit->setText(U(text));
            emit edit->editingFinished();
        }
    }
    // The next start, with no package given: everything as it was, and the record names the bench.
    DevSim device;
    {
        ui::Settings settings(ini);
        auto options = Options({device.Path()}, QString(), false, record);
        options.settings = &settings;
        CStationWindow window(options);
        QCOMPARE(window.findChild<QLineEdit*>(QStringLiteral("packagePath"))->text(),
                 QDir::toNativeSeparators(package));
        QVERIFY(window.findChild<QCheckBox*>(QStringLiteral("auto"))->isChecked());
        QCOMPARE(window.findChild<QSpinBox*>(QStringLiteral("batch"))->value(), 25);
        QCOMPARE(window.findChild<QLineEdit*>(QStringLiteral("operator"))->text(), U("王五"));
        window.show();
        QTRY_COMPARE_WITH_TIMEOUT(RecordLines(record), 1, 15000);
        QFile file(record);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QJsonObject line = QJsonDocument::fromJson(file.readLine()).object();
        QCOMPARE(line[QStringLiteral("operator")].toString(), U("王五"));
        QCOMPARE(line[QStringLiteral("station")].toString(), QStringLiteral("BENCH-3"));
    }
    // The package removed since: the window opens without it and without a box, and the setting
    // is gone from the file.
    QVERIFY(QFile::remove(package));
    {
        ModalAnswerer answerer;
        ui::Settings settings(ini);
        auto options = Options({port}, QString(), false, record);
        options.settings = &settings;
        CStationWindow window(options);
        window.show();
        QTest::qWait(200);
        QVERIFY(window.findChild<QLineEdit*>(QStringLiteral("packagePath"))->text().isEmpty());
        QVERIFY2(answerer.boxes.isEmpty(), qPrintable(answerer.Texts().join('\n')));
        settings.Sync();
    }
    QFile file(ini);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    QVERIFY2(!text.contains("v200.dat"), text.constData());
    QVERIFY2(text.contains("batch=25"), text.constData());
}

void TestStationWindow::cellsThatASpreadsheetWouldRunAreGuarded() {
    const struct {
        const char* text;
        const char* cell;
    } cases[] = {
        {"=HYPERLINK(\"http://x\",\"y\")", "\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\""},
        {"+1", "\"'+1\""},
        {"-2+3", "\"'-2+3\""},
        {"@SUM(A1)", "\"'@SUM(A1)\""},
        {"\tcmd", "\"'\tcmd\""},
        {"\rcmd", "\"'\rcmd\""},
        {"V100", "V100"},
        {"a, b", "\"a, b\""},
        {"升级成功", "升级成功"},
        {"", ""},
    };
    for (const auto& c : cases)
        QCOMPARE(CsvCell(U(c.text)), U(c.cell));
    // A whole record line whose cause begins with "=": guarded in its cell.
    const QByteArray line = R"({"time":"2026-12-15T08:00:00.000Z","port":"COM3","outcome":"refused",)"
                            R"("cause":"=cmd|' /C calc'!A0","package":"a.dat"})";
    const QString csv = QString::fromUtf8(RecordAsCsv(line + '\n'));
    QVERIFY2(csv.contains(QStringLiteral("\"'=cmd|' /C calc'!A0\"")), qPrintable(csv));
    QVERIFY(csv.contains(U(",升级失败,")));
}

void TestStationWindow::closingDuringRunsAsksThenRecordsThemInterrupted() {
    DevSim slow({"--paced-sleep"});
    const QString record = m_dir.filePath(QStringLiteral("close.jsonl"));
    auto window =
        std::make_unique<CStationWindow>(Options({slow.Path()}, m_packages.Write(64, 256 * 200), true, record));
    window->show();
    QTRY_COMPARE_WITH_TIMEOUT(TileText(*window, slow.Path(), "state"), U("正在更新GPS数据"), 10000);

    ModalAnswerer answerer;
    answerer.onBox = [](QMessageBox& box) { box.button(QMessageBox::No)->click(); };
    window->close();
    QCOMPARE(answerer.boxes.size(), 1);
    QVERIFY(answerer.boxes[0].text.contains(U("正在升级")));
    QVERIFY(window->isVisible());
    QCOMPARE(RecordLines(record), 0);

    answerer.onBox = [](QMessageBox& box) { box.button(QMessageBox::Yes)->click(); };
    window->close();
    QTRY_VERIFY(!window->isVisible());
    QCOMPARE(RecordLines(record), 1);
    QTRY_COMPARE(Counts(*window), U("成功 0　失败 1　已是最新 0　进行中 0")); // an interrupted run failed
    QFile file(record);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(QJsonDocument::fromJson(file.readLine()).object()["outcome"].toString(), QStringLiteral("interrupted"));
    const int frames = slow.CountLog("gps ");
    QTest::qWait(300);
    QCOMPARE(slow.CountLog("gps "), frames); // nothing more was sent
}

// A record that takes no line (a full disk): the devices under way finish, the window says why in
// red and on standard error, counts the results waiting, starts no new device, by itself or when
// asked; closing it shows the results the record never took, and prints them on standard error.
// A record whose folder cannot exist (its name taken by a regular file: root too) is said at once.
void TestStationWindow::aRecordThatTakesNoLineStopsNewRunsAndSaysSo() {
    if (!QFile::exists(QStringLiteral("/dev/full")))
        QSKIP("no /dev/full here");
    const StderrCapture err(m_dir.filePath(QStringLiteral("stderr.txt")));
    const QString link = m_dir.filePath(QStringLiteral("ttyFULL"));
    DevSim other;
    auto first = std::make_unique<DevSim>(QStringList{"--link", link}); // both under way at once
    auto window = std::make_unique<CStationWindow>(
        Options({link, other.Path()}, m_packages.Write(64 * 2, 256), true, QStringLiteral("/dev/full")));
    window->show();
    QTRY_COMPARE_WITH_TIMEOUT(TileText(*window, link, "state"), U("升级成功"), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(TileText(*window, other.Path(), "state"), U("升级成功"), 10000);
    auto* problem = window->findChild<QLabel*>(QStringLiteral("problem"));
    QTRY_VERIFY(problem->isVisible());
    QVERIFY2(problem->text().contains(U("无法写入")) && problem->text().contains(U("目前暂存 2 台设备的结果")),
             qPrintable(problem->text()));
    const QString said = QStringLiteral("waypatch: the record /dev/full cannot be written (No space left on device)");
    QCOMPARE(err.Lines().filter(said).size(), 1);

    // The next device waits, untouched, even when asked. Unplugged as an adapter is: its name goes
    // with it (a simulator killed outright would leave its link behind, to a terminal number the
    // next pseudo-terminal made on this machine, another test's device, takes at once).
    first->Stop();
    first.reset();
    QTRY_COMPARE(TileText(*window, link, "state"), U("已拔出（升级成功）"));
    DevSim second({"--link", link, "--version", "V150"});
    QTRY_COMPARE(TileText(*window, link, "state"), U("设备已插入"));
    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("startAll")), Qt::LeftButton);
    const int asked = second.CountLog("version ");
    QTRY_VERIFY_WITH_TIMEOUT(second.CountLog("version ") >= asked + 4, 5000);
    QCOMPARE(second.CountLog("program "), 0);
    QCOMPARE(err.Lines().filter(said).size(), 1); // said once a cause

    // Closed, the kept results are shown, one a line, and printed.
    QString shown;
    ModalAnswerer answerer;
    answerer.onBox = [&](QMessageBox& box) { shown = box.detailedText(); };
    window->close();
    QCOMPARE(answerer.boxes.size(), 1);
    QVERIFY2(answerer.boxes[0].text.contains(U("没有记入记录")), qPrintable(answerer.boxes[0].text));
    const QStringList lines = shown.split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 2);
    for (const QString& line : lines)
        QCOMPARE(QJsonDocument::fromJson(line.toUtf8()).object()["outcome"].toString(), QStringLiteral("upgraded"));
    QCOMPARE(err.Lines().filter(QStringLiteral("waypatch: not in the record: {")).size(), 2);
    window.reset();

    const QString taken = m_dir.filePath(QStringLiteral("notAFolder"));
    QVERIFY(WriteFile(taken, "x"));
    DevSim third;
    CStationWindow cannot(Options({third.Path()}, m_packages.Write(64, 256), true, taken + "/day.jsonl"));
    cannot.show();
    auto* problemAtOnce = cannot.findChild<QLabel*>(QStringLiteral("problem"));
    QTRY_VERIFY(problemAtOnce->isVisible());
    QVERIFY2(problemAtOnce->text().contains(QStringLiteral("Not a directory")), qPrintable(problemAtOnce->text()));
    QTRY_VERIFY_WITH_TIMEOUT(third.CountLog("version ") >= 4, 5000); // asked, and left alone
    QCOMPARE(third.CountLog("program "), 0);
    QCOMPARE(err.Lines().filter(QStringLiteral("day.jsonl cannot be written (Not a directory)")).size(), 1);
}

void TestStationWindow::eightTilesFitASmallScreenAndMoreScroll() {
    QStringList ports;
    for (int i = 0; i < 16; ++i)
        ports << m_dir.filePath(QStringLiteral("ttyNONE%1").arg(i));
    // The window's area on a 1366 x 768 screen, less a title bar and a task bar.
    for (const int count : {8, 16}) {
        CStationWindow window(Options(ports.mid(0, count), QString(), false, m_dir.filePath("fit.jsonl")));
        window.resize(1366, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::qWait(100);
        auto* scroll = window.findChild<QScrollArea*>(QStringLiteral("tiles"));
        const int hidden = scroll->verticalScrollBar()->maximum();
        if (count == 8)
            QVERIFY2(hidden == 0, qPrintable(QStringLiteral("%1 px of eight tiles out of view").arg(hidden)));
        else
            QVERIFY2(hidden > 0, "sixteen tiles fit without scrolling: the test says nothing");
        // Narrower, the tiles reflow into more rows instead of being cut off.
        const auto firstRow = [&] {
            int n = 0;
            for (const QString& port : ports.mid(0, count))
                n += Tile(window, port)->geometry().top() == Tile(window, ports[0])->geometry().top();
            return n;
        };
        const int wide = firstRow();
        window.resize(window.minimumSizeHint().width(), 700);
        QTest::qWait(100);
        QVERIFY2(firstRow() < wide, qPrintable(QStringLiteral("%1 tiles a row, wide and narrow").arg(wide)));
        for (QWidget* tile : window.findChildren<ui::CPortTile*>())
            QVERIFY(tile->geometry().right() <= scroll->viewport()->width());
    }
}

// With a trusted key installed and 插上即升级 on, each refused package is refused at selection with
// its box and cause, and the device waiting on the bench is not touched; a signed package (cut
// short, so the window warns of it) is shown verified and upgrades the device.
void TestStationWindow::refusedPackagesAreRefusedAtSelection() {
    const SigningKey trusted, other(QStringLiteral("other"));
    QVERIFY(trusted.IsValid() && other.IsValid());
    const KeysVariable installed(trusted.KeysFolder());
    DevSim device;
    QVERIFY(!device.Path().isEmpty());
    const QString record = m_dir.filePath(QStringLiteral("signed.jsonl"));
    CStationWindow window(Options({device.Path()}, QString(), true, record));
    window.show();
    QTRY_COMPARE(TileText(window, device.Path(), "state"), U("设备已插入，请选择升级文件"));

    QTemporaryDir dir;
    ModalAnswerer answerer;
    const QList<RefusedPackage> cases = RefusedPackages(dir.path(), MakePackage(64, 256), trusted, other);
    for (const RefusedPackage& c : cases) {
        const int before = int(answerer.boxes.size());
        QVERIFY(!window.SelectPackage(c.path));
        QCOMPARE(answerer.boxes.size(), before + 1);
        const QString text = answerer.boxes.last().text;
        QVERIFY2(text.startsWith(U(texts::TrustRefusalText(c.verdict))) && text.contains(U("原因：")),
                 qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(c.name), text)));
    }
    QVERIFY(window.findChild<QLineEdit*>(QStringLiteral("packagePath"))->text().isEmpty());
    // The cable is asked whether a device is there (with no package's version to offer), and
    // nothing of a refused package reaches it.
    QTRY_VERIFY_WITH_TIMEOUT(device.CountLog("version ") >= 4, 5000);
    QCOMPARE(device.CountLog("program ") + device.CountLog("gps ") + device.CountLog("finish "), 0);

    const QString good = dir.filePath(QStringLiteral("cut.dat"));
    QVERIFY(WriteFile(good, MakePackage(64, 256).chopped(56)));
    QVERIFY(trusted.Sign(good, U("V200 试用")));
    QVERIFY(window.SelectPackage(good));
    auto* trust = window.findChild<ui::CTrustLabel*>(QStringLiteral("packageTrust"));
    QCOMPARE(trust->text(), U("已验证：vendor"));
    QVERIFY(trust->toolTip().contains(U("V200 试用")));
    auto* warning = window.findChild<QLabel*>(QStringLiteral("packageWarning"));
    QVERIFY(warning->isVisible());
    QVERIFY2(warning->text().contains(U("短 56 字节")), qPrintable(warning->text()));
    QTRY_COMPARE_WITH_TIMEOUT(TileText(window, device.Path(), "state"), U("升级成功"), 10000);
    QCOMPARE(answerer.boxes.size(), cases.size());
}

QTEST_MAIN(TestStationWindow)
#include "tst_stationwindow.moc"
