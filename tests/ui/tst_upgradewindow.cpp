// SPDX-License-Identifier: Apache-2.0
// The window against the simulated device on a pseudo-terminal: a whole upgrade from the two
// buttons, the window closed in the middle of a transfer (asked first), and packages chosen with a
// trusted key installed: refused before a frame goes out, or shown as verified.

#include "DevSim.h"
#include "LogBox.h"
#include "ModalAnswerer.h"
#include "PackageFile.h"
#include "PortsVariable.h"
#include "Pty.h"
#include "Signing.h"
#include "SlowPort.h"
#include "Text.h"
#include "ui/QuitQuestion.h"
#include "ui/TrustLabel.h"
#include "ui/UpdaterDialog.h"
#include "ui/WindowTexts.h"
#include "upgrade/Texts.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using waypatch::ui::CUpdaterDialog;

namespace {

template <typename T> T* Control(const QWidget& dialog, const char* id) {
    T* widget = dialog.findChild<T*>(QString::fromLatin1(id));
    if (!widget)
        qFatal("no control %s", id);
    return widget;
}

} // namespace

class TestUpgradeWindow : public QObject {
    Q_OBJECT
private slots:
    void wholeUpgrade();
    void outcomeLineStaysInView_data();
    void outcomeLineStaysInView();
    void causeLineNamesTheAdapter_data();
    void causeLineNamesTheAdapter();
    void aBoxLetsTheTransferGoOn();
    void closingDuringTransferEndsIt();
    void closingEndsTheWindowAtOnce_data();
    void closingEndsTheWindowAtOnce();
    void escapeDuringTransferAsksAndGoesOn();
    void refusedPackagesSendNothing();
    void verifiedPackageShowsItsKey();
    void shortPackageIsWarnedOf();
    void aPortThatTakesSecondsToOpenFreezesNothing();
    void escapeDuringTheSearchEndsIt();
};

namespace {

// Clicks 退出 in the question before closing during a transfer.
void ChooseQuit(QMessageBox& box) {
    if (auto* quit = box.findChild<QPushButton*>(QStringLiteral("quitUpgrade")))
        quit->click();
}

} // namespace

void TestUpgradeWindow::wholeUpgrade() {
    QTemporaryDir dir;
    DevSim device({"--version", "V100", "--exit-after-finish"});
    QVERIFY(!device.Path().isEmpty());
    PortsVariable ports({device.Path()});
    const QString path = dir.filePath(QStringLiteral("gps.dat"));
    const QByteArray package = MakePackage(1000, 3000, "V200");
    QVERIFY(WriteFile(path, package));

    CUpdaterDialog dialog;
    dialog.SetOpenFileChooser([&](const waypatch::OpenFileRequest&) { return std::optional<QString>(path); });
    dialog.show();
    QTest::mouseClick(Control<QPushButton>(dialog, "1015"), Qt::LeftButton);
    auto* upgrade = Control<QPushButton>(dialog, "1012");
    QVERIFY(upgrade->isEnabled());

    ModalAnswerer answerer;
    QSignalSpy answered(&answerer, &ModalAnswerer::answered);
    auto* progress = Control<QProgressBar>(dialog, "1005");
    QList<int> positions;
    connect(progress, &QProgressBar::valueChanged, this, [&](int value) { positions << value; });
    QTest::mouseClick(upgrade, Qt::LeftButton);
    QVERIFY(!upgrade->isEnabled()); // until the run ends
    QVERIFY(answered.wait(30000));
    // What follows the box comes once it is closed, told from the run's thread.
    QTRY_VERIFY(!dialog.Engine().IsRunning());

    QCOMPARE(answerer.Texts(), QStringList{U("恭喜你，升级成功了!")});
    QCOMPARE(answerer.boxes.first().caption, U("GPS行车安全警示器升级工具"));
    QCOMPARE(progress->value(), 99);
    QVERIFY(!positions.isEmpty());
    QVERIFY(std::is_sorted(positions.begin(), positions.end()));
    QVERIFY(dialog.Engine().State().log.endsWith(U("升级成功")));
    QVERIFY(Control<QPlainTextEdit>(dialog, "1034")->toPlainText().endsWith(U("升级成功")));
    QCOMPARE(Control<QLineEdit>(dialog, "1001")->text(), QStringLiteral("V100"));
    QCOMPARE(dialog.Engine().State().phase, waypatch::Phase::Finished);
    QVERIFY(!dialog.Engine().IsRunning());

    // The device has both sections as they are in the package, and the finish frame.
    QCOMPARE(device.WaitForExit(10000), 0);
    QCOMPARE(device.ProgramImage(), Padded(package.mid(20, 1000), 64));
    QCOMPARE(device.GpsImage(), Padded(package.mid(1020, 3000), 256));
}

void TestUpgradeWindow::outcomeLineStaysInView_data() {
    QTest::addColumn<QStringList>("simulator"); // empty: no device at all
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("lastLine");
    QTest::addColumn<double>("withinSeconds");
    QTest::addColumn<QString>("cause"); // how the line after a failure's names it; empty: no such line
    QTest::newRow("success") << QStringList{"--version", "V100"} << U(waypatch::texts::kSuccessBox)
                             << U(waypatch::texts::kSuccessLog) << 30.0 << QString();
    QTest::newRow("refused") << QStringList{"--refuse", "program:0:4"} << U(waypatch::texts::kFailedBox)
                             << U(waypatch::texts::kFailedLog) << 30.0 << U("4 次拒收程序数据第 1/10 块");
    QTest::newRow("no device") << QStringList{} << U(waypatch::texts::kNoPortAtPress) << U("设备无法连线") << 30.0
                               << U("/nonexistent/ttyWAYPATCH）没有这个串口");
    // The line goes in the middle of the GPS data: the box comes at once, not after the watchdog.
    QTest::newRow("line lost") << QStringList{"--paced", "--hangup-at", "gps:1"} << U(waypatch::texts::kNoResponseBox)
                               << U("设备没有响应") << 1.0 << U("在GPS数据第 2/3 块时断开");
}

void TestUpgradeWindow::outcomeLineStaysInView() {
    QFETCH(QStringList, simulator);
    QFETCH(QString, box);
    QFETCH(QString, lastLine);
    QFETCH(double, withinSeconds);
    QFETCH(QString, cause);
    std::optional<DevSim> device;
    if (!simulator.isEmpty()) {
        device.emplace(simulator);
        QVERIFY(!device->Path().isEmpty());
    }
    PortsVariable ports({device ? device->Path() : QStringLiteral("/nonexistent/ttyWAYPATCH")});
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("gps.dat"));
    QVERIFY(WriteFile(path, MakePackage(640, 256 * 3, "V200")));

    CUpdaterDialog dialog;
    dialog.SetOpenFileChooser([&](const waypatch::OpenFileRequest&) { return std::optional<QString>(path); });
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTest::mouseClick(Control<QPushButton>(dialog, "1015"), Qt::LeftButton);
    ModalAnswerer answerer;
    QSignalSpy answered(&answerer, &ModalAnswerer::answered);
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(Control<QPushButton>(dialog, "1012"), Qt::LeftButton);
    QVERIFY(answered.count() > 0 || answered.wait(30000));
    const double seconds = double(clock.elapsed()) / 1000;
    QCOMPARE(answerer.Texts(), QStringList{box});
    QVERIFY2(seconds < withinSeconds, qPrintable(QStringLiteral("the box came after %1 s").arg(seconds)));
    QTRY_VERIFY(!dialog.Engine().IsRunning());

    // The result is the last line (a failure's is followed by its cause), and both are in view.
    auto* log = Control<QPlainTextEdit>(dialog, "1034");
    const int last = LastTextLine(*log);
    const int result = cause.isEmpty() ? last : last - 1;
    QCOMPARE(log->document()->findBlockByNumber(result).text(), lastLine);
    QVERIFY2(LineInView(*log, result), qPrintable(log->toPlainText()));
    if (!cause.isEmpty()) {
        const QString causeLine = log->document()->findBlockByNumber(last).text();
        QVERIFY2(causeLine.startsWith(U("原因：")) && causeLine.contains(cause), qPrintable(causeLine));
        QVERIFY2(LineInView(*log, last), qPrintable(log->toPlainText()));
    }
}

void TestUpgradeWindow::causeLineNamesTheAdapter_data() {
    // On Windows the device tree tells why no port led to a device; a fixture of it stands in here.
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("adapter"); // the 原因 line's words of the adapter, before the ports tried
    QTest::newRow("no driver") << "no-driver"
                               << U("USB2.0-Serial 没有安装驱动程序（设备管理器中带黄色感叹号，代码 28）。请安装 "
                                    "CH340/CH341 驱动程序后重新插上。");
    QTest::newRow("PL2303 code 10")
        << "pl2303-code10"
        << U("Prolific PL2303HXA PHASED OUT SINCE 2012. PLEASE CONTACT YOUR SUPPLIER. (COM3) "
             "无法启动（设备管理器中带黄色感叹号，代码 10）：新版驱动程序不支持这块旧款或仿制的 PL2303 芯片。请从 "
             "Prolific 官网（www.prolific.com.tw）下载适合它的驱动程序，或换一根 CH340、CP210x 或 FTDI 芯片的线。");
    QTest::newRow("disabled")
        << "disabled"
        << U("Silicon Labs CP210x USB to UART Bridge (COM4) "
             "已被禁用（设备管理器中带向下的箭头，代码 22）。请在设备管理器中右键点击它，选择“启用设备”。");
    QTest::newRow("driver blocked") << "driver-blocked"
                                    << U("USB-SERIAL CH340 的驱动程序被 Windows "
                                         "阻止（设备管理器中带黄色感叹号，代码 52）。请从芯片厂商的官网下载并安装新版 "
                                         "CH340/CH341 驱动程序。");
}

void TestUpgradeWindow::causeLineNamesTheAdapter() {
    QFETCH(QString, fixture);
    QFETCH(QString, adapter);
    PortsVariable ports({QStringLiteral("/nonexistent/ttyWAYPATCH")});
    qputenv("WAYPATCH_DEVICE_TREE", QFile::encodeName(QStringLiteral(WAYPATCH_DEVICE_TREES "/%1.json").arg(fixture)));
    const auto unset = qScopeGuard([] { qunsetenv("WAYPATCH_DEVICE_TREE"); });
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("gps.dat"));
    QVERIFY(WriteFile(path, MakePackage(640, 256, "V200")));

    CUpdaterDialog dialog;
    dialog.SetOpenFileChooser([&](const waypatch::OpenFileRequest&) { return std::optional<QString>(path); });
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTest::mouseClick(Control<QPushButton>(dialog, "1015"), Qt::LeftButton);
    ModalAnswerer answerer;
    QSignalSpy answered(&answerer, &ModalAnswerer::answered);
    QTest::mouseClick(Control<QPushButton>(dialog, "1012"), Qt::LeftButton);
    QVERIFY(answered.count() > 0 || answered.wait(30000));
    QTRY_VERIFY(!dialog.Engine().IsRunning());

    auto* log = Control<QPlainTextEdit>(dialog, "1034");
    const QString causeLine = log->document()->findBlockByNumber(LastTextLine(*log)).text();
    QCOMPARE(causeLine, U("原因：") + adapter + U("COM1（/nonexistent/ttyWAYPATCH）没有这个串口"));
}

void TestUpgradeWindow::aBoxLetsTheTransferGoOn() {
    DevSim device({"--version", "V100", "--paced"});
    QVERIFY(!device.Path().isEmpty());
    PortsVariable ports({device.Path()});
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("gps.dat"));
    QVERIFY(WriteFile(path, MakePackage(640, 256 * 60, "V200")));
    CUpdaterDialog dialog;
    dialog.SetOpenFileChooser([&](const waypatch::OpenFileRequest&) { return std::optional<QString>(path); });
    dialog.show();
    QTest::mouseClick(Control<QPushButton>(dialog, "1015"), Qt::LeftButton);
    QTest::mouseClick(Control<QPushButton>(dialog, "1012"), Qt::LeftButton);
    QTRY_VERIFY(dialog.Engine().State().phase == waypatch::Phase::Gps);

    // "选择升级文件" in the middle of the transfer: its box stays open for a while, and the blocks
    // go on meanwhile.
    ModalAnswerer answerer;
    std::int64_t atOpen = -1, atClose = -1;
    answerer.onBox = [&](QMessageBox&) {
        atOpen = dialog.Engine().State().acknowledged;
        QTest::qWait(500);
        atClose = dialog.Engine().State().acknowledged;
    };
    QTest::mouseClick(Control<QPushButton>(dialog, "1015"), Qt::LeftButton);
    QCOMPARE(answerer.Texts().value(0), U(waypatch::texts::kBusySelecting));
    QVERIFY2(atClose > atOpen + 5,
             qPrintable(QStringLiteral("%1 blocks while the box was open").arg(atClose - atOpen)));
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.Engine().IsRunning(), 20000);
    QCOMPARE(answerer.Texts().value(1), U(waypatch::texts::kSuccessBox));
}

void TestUpgradeWindow::closingDuringTransferEndsIt() {
    QTemporaryDir dir;
    // At the pace of a real line the GPS data takes seconds, so the close comes in the middle.
    DevSim device({"--version", "V100", "--paced"});
    QVERIFY(!device.Path().isEmpty());
    PortsVariable ports({device.Path()});
    const QString path = dir.filePath(QStringLiteral("gps.dat"));
    QVERIFY(WriteFile(path, MakePackage(640, 60000, "V200")));

    auto dialog = std::make_unique<CUpdaterDialog>();
    dialog->SetOpenFileChooser([&](const waypatch::OpenFileRequest&) { return std::optional<QString>(path); });
    ModalAnswerer answerer;
    answerer.onBox = ChooseQuit; // the close asks first; 退出 ends it
    bool closing = false;
    waypatch::Phase phaseAtClose = waypatch::Phase::Version;
    int blockAtClose = -1;
    connect(Control<QProgressBar>(*dialog, "1005"), &QProgressBar::valueChanged, this, [&](int value) {
        if (value < 10 || closing)
            return;
        closing = true;
        // The close box, clicked from the event loop like a user's click.
        QTimer::singleShot(0, dialog.get(), [&] {
            phaseAtClose = dialog->Engine().State().phase;
            blockAtClose = dialog->Engine().State().block;
            dialog->close();
        });
    });
    QTimer::singleShot(0, this, [&] {
        QTest::mouseClick(Control<QPushButton>(*dialog, "1015"), Qt::LeftButton);
        QTest::mouseClick(Control<QPushButton>(*dialog, "1012"), Qt::LeftButton);
    });
    // The program ends when this returns.
    QCOMPARE(dialog->exec(), int(QDialog::Rejected));
    QCOMPARE(phaseAtClose, waypatch::Phase::Gps);
    QVERIFY(Control<QProgressBar>(*dialog, "1005")->value() < 99);

    // Nothing announces that nothing happens: give a run that had not stopped the time to send
    // its next blocks (one tick each), then look at what the device got.
    QTest::qWait(300);
    dialog.reset();

    const QStringList lines = device.Log();
    int lastGpsBlock = -1;
    for (const QString& line : lines) {
        QVERIFY2(!line.startsWith(QStringLiteral("finish")), qPrintable(line));
        if (line.startsWith(QStringLiteral("gps "))) {
            const qsizetype at = line.indexOf(QStringLiteral(" block="));
            lastGpsBlock = line.mid(at + 7).section(QLatin1Char(' '), 0, 0).toInt();
        }
    }
    QVERIFY2(lastGpsBlock >= 0, "no GPS block reached the device before the close");
    // The question is answered within milliseconds; a block or two may go out meanwhile, none after.
    QVERIFY2(
        lastGpsBlock <= blockAtClose + 2,
        qPrintable(QStringLiteral("block %1 sent after the close at block %2").arg(lastGpsBlock).arg(blockAtClose)));
    QCOMPARE(answerer.Texts(), QStringList{U(waypatch::texts::kQuitDuringTransfer)});
}

void TestUpgradeWindow::closingEndsTheWindowAtOnce_data() {
    QTest::addColumn<bool>("portOpen");
    QTest::newRow("no port open") << false;
    QTest::newRow("in the middle of a transfer") << true;
}

void TestUpgradeWindow::closingEndsTheWindowAtOnce() {
    QFETCH(bool, portOpen);
    DevSim device({"--version", "V100", "--paced"});
    QVERIFY(!device.Path().isEmpty());
    PortsVariable ports({device.Path()});
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("gps.dat"));
    QVERIFY(WriteFile(path, MakePackage(640, 60000, "V200")));

    auto dialog = std::make_unique<CUpdaterDialog>();
    dialog->SetOpenFileChooser([&](const waypatch::OpenFileRequest&) { return std::optional<QString>(path); });
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    if (portOpen) {
        QTest::mouseClick(Control<QPushButton>(*dialog, "1015"), Qt::LeftButton);
        QTest::mouseClick(Control<QPushButton>(*dialog, "1012"), Qt::LeftButton);
        QTRY_VERIFY(dialog->Engine().State().phase == waypatch::Phase::Gps);
    }
    // From the close (and, during a transfer, 退出 in the question) to the window and everything it
    // owns gone, which is all the program does before it exits.
    ModalAnswerer answerer;
    answerer.onBox = ChooseQuit;
    QElapsedTimer clock;
    clock.start();
    dialog->close();
    QCOMPARE(answerer.boxes.size(), portOpen ? 1 : 0);
    dialog.reset();
    QVERIFY2(clock.elapsed() < 300, qPrintable(QStringLiteral("%1 ms").arg(clock.elapsed())));
}

// Escape during a transfer asks; Escape again (in the question) means 继续升级. The transfer goes
// on while the question is open and ends exact; with no transfer Escape ends the window at once.
void TestUpgradeWindow::escapeDuringTransferAsksAndGoesOn() {
    DevSim device({"--version", "V100", "--paced", "--exit-after-finish"});
    QVERIFY(!device.Path().isEmpty());
    PortsVariable ports({device.Path()});
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("gps.dat"));
    const QByteArray package = MakePackage(640, 256 * 40, "V200");
    QVERIFY(WriteFile(path, package));
    CUpdaterDialog dialog;
    dialog.SetOpenFileChooser([&](const waypatch::OpenFileRequest&) { return std::optional<QString>(path); });
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTest::mouseClick(Control<QPushButton>(dialog, "1015"), Qt::LeftButton);
    QTest::mouseClick(Control<QPushButton>(dialog, "1012"), Qt::LeftButton);
    QTRY_VERIFY(dialog.Engine().State().phase == waypatch::Phase::Gps);

    ModalAnswerer answerer;
    std::int64_t atOpen = -1, atClose = -1;
    bool defaultIsContinue = false, escapeIsContinue = false;
    answerer.onBox = [&](QMessageBox& box) {
        if (box.objectName() != QLatin1String("quitQuestion"))
            return; // the success box at the end
        auto* keepOn = box.findChild<QPushButton*>(QStringLiteral("continueUpgrade"));
        defaultIsContinue = keepOn && box.defaultButton() == keepOn && keepOn->text() == U("继续升级");
        escapeIsContinue = keepOn && box.escapeButton() == keepOn;
        atOpen = dialog.Engine().State().acknowledged;
        QTest::qWait(400);
        atClose = dialog.Engine().State().acknowledged;
        QTest::keyClick(&box, Qt::Key_Escape);
    };
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QCOMPARE(answerer.Texts().value(0), U(waypatch::texts::kQuitDuringTransfer));
    QVERIFY(defaultIsContinue);
    QVERIFY(escapeIsContinue);
    QVERIFY2(atClose > atOpen + 3,
             qPrintable(QStringLiteral("%1 blocks while the question was open").arg(atClose - atOpen)));
    QVERIFY(dialog.isVisible());
    QVERIFY(dialog.Engine().IsTransferring());

    // The run ends as it would have: success, and the device holds exactly the package.
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.Engine().IsRunning(), 30000);
    QCOMPARE(answerer.Texts().value(1), U(waypatch::texts::kSuccessBox));
    QCOMPARE(device.WaitForExit(10000), 0);
    QCOMPARE(device.ProgramImage(), Padded(package.mid(20, 640), 64));
    QCOMPARE(device.GpsImage(), Padded(package.mid(660, 256 * 40), 256));

    // No transfer: Escape ends the window at once, without a question.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(answerer.boxes.size(), 2);
}

// With a trusted key installed every refusal has its own box and a 原因 line, Upgrade stays
// disabled, and the device never sees a frame, not even the version query.
void TestUpgradeWindow::refusedPackagesSendNothing() {
    const SigningKey trusted, other(QStringLiteral("other"));
    QVERIFY(trusted.IsValid() && other.IsValid());
    const KeysVariable installed(trusted.KeysFolder());
    DevSim device({"--version", "V100"});
    QVERIFY(!device.Path().isEmpty());
    std::optional<PortsVariable> ports;
    ports.emplace(QStringList{device.Path()});
    QTemporaryDir dir;
    const QString expectedCause[] = {
        U("没有找到签名文件"), U("文件可能被改动过"), U("文件可能被改动过"), U("不是本机受信任的密钥"),
        U("无法读取或已损坏"), U("无法读取或已损坏"), U("无法读取或已损坏"), U("可信注释被改动过"),
    };
    const QList<RefusedPackage> cases = RefusedPackages(dir.path(), MakePackage(640, 512, "V200"), trusted, other);
    QCOMPARE(cases.size(), int(std::size(expectedCause)));
    for (int i = 0; i < cases.size(); ++i) {
        const RefusedPackage& c = cases[i];
        CUpdaterDialog dialog;
        dialog.SetOpenFileChooser([&](const waypatch::OpenFileRequest&) { return std::optional<QString>(c.path); });
        dialog.show();
        ModalAnswerer answerer;
        QTest::mouseClick(Control<QPushButton>(dialog, "1015"), Qt::LeftButton);
        QCOMPARE(answerer.Texts(), QStringList{U(waypatch::texts::TrustRefusalText(c.verdict))});
        auto* upgrade = Control<QPushButton>(dialog, "1012");
        QVERIFY2(!upgrade->isEnabled(), c.name);
        const QString log = Control<QPlainTextEdit>(dialog, "1034")->toPlainText();
        const QString causeLine = log.trimmed().section(QLatin1Char('\n'), -1);
        QVERIFY2(causeLine.startsWith(U("原因：")) && causeLine.contains(expectedCause[i]),
                 qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(c.name), causeLine)));
        QCOMPARE(Control<waypatch::ui::CTrustLabel>(dialog, "packageTrust")->FullText(), U("未通过签名验证"));
        QTest::mouseClick(upgrade, Qt::LeftButton); // disabled: nothing happens
        QTest::qWait(50);
        QVERIFY(!dialog.Engine().IsRunning());
    }
    // The same device then takes a package the key signed: its log holds that one run's frames,
    // as many as a device that saw only that run.
    const QString good = dir.filePath(QStringLiteral("good.dat"));
    QVERIFY(WriteFile(good, MakePackage(640, 512, "V200")));
    QVERIFY(trusted.Sign(good));
    DevSim alone({"--version", "V100"});
    for (DevSim* d : {&device, &alone}) {
        ports.reset();
        ports.emplace(QStringList{d->Path()});
        CUpdaterDialog dialog;
        dialog.SelectPackage(good);
        ModalAnswerer answerer;
        QSignalSpy answered(&answerer, &ModalAnswerer::answered);
        QTest::mouseClick(Control<QPushButton>(dialog, "1012"), Qt::LeftButton);
        QVERIFY(answered.wait(30000));
        QCOMPARE(answerer.Texts(), QStringList{U(waypatch::texts::kSuccessBox)});
        QCOMPARE(d->Stop(), 0);
    }
    QVERIFY(!alone.Log().isEmpty());
    QCOMPARE(device.Log(), alone.Log());
}

void TestUpgradeWindow::verifiedPackageShowsItsKey() {
    const SigningKey key(QStringLiteral("星辰电子"));
    QVERIFY(key.IsValid());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("v200.dat"));
    const QByteArray package = MakePackage(640, 512, "V200");
    QVERIFY(WriteFile(path, package));
    QVERIFY(key.Sign(path, U("V200 适用于 M1")));
    const QString sha256 = QString::fromLatin1(QCryptographicHash::hash(package, QCryptographicHash::Sha256).toHex());

    for (const bool installed : {true, false}) {
        const KeysVariable keys(installed ? key.KeysFolder() : dir.filePath(QStringLiteral("no keys")));
        CUpdaterDialog dialog;
        dialog.SetOpenFileChooser([&](const waypatch::OpenFileRequest&) { return std::optional<QString>(path); });
        dialog.show();
        ModalAnswerer answerer;
        QTest::mouseClick(Control<QPushButton>(dialog, "1015"), Qt::LeftButton);
        QVERIFY(answerer.boxes.isEmpty());
        QVERIFY(Control<QPushButton>(dialog, "1012")->isEnabled());
        auto* hash = Control<QLabel>(dialog, "packageHash");
        QCOMPARE(hash->text(), U("SHA-256：") + sha256.left(12));
        QCOMPARE(hash->toolTip(), sha256);
        auto* trust = Control<waypatch::ui::CTrustLabel>(dialog, "packageTrust");
        const QString log = Control<QPlainTextEdit>(dialog, "1034")->toPlainText();
        if (installed) {
            QCOMPARE(trust->FullText(), U("已验证：星辰电子"));
            QVERIFY(trust->toolTip().contains(U("V200 适用于 M1")));
            QVERIFY2(log.contains(U("已验证：星辰电子（V200 适用于 M1）")), qPrintable(log));
        } else {
            QCOMPARE(trust->FullText(), U("未验证来源"));
            QCOMPARE(trust->palette().color(QPalette::WindowText), QColor(Qt::gray));
            QVERIFY(!log.contains(U("已验证")));
        }
    }
}

// A package shorter than its header says is sent padded with FF; the window says so, with the
// number of bytes missing, before 升级 is pressed.
void TestUpgradeWindow::shortPackageIsWarnedOf() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cut.dat"));
    QVERIFY(WriteFile(path, MakePackage(640, 512, "V200").chopped(300)));
    const QString whole = dir.filePath(QStringLiteral("whole.dat"));
    QVERIFY(WriteFile(whole, MakePackage(640, 512, "V200")));
    QString chosen = path;
    CUpdaterDialog dialog;
    dialog.SetOpenFileChooser([&](const waypatch::OpenFileRequest&) { return std::optional<QString>(chosen); });
    QTest::mouseClick(Control<QPushButton>(dialog, "1015"), Qt::LeftButton);
    auto* log = Control<QPlainTextEdit>(dialog, "1034");
    QVERIFY2(log->toPlainText().contains(U("短 300 字节")), qPrintable(log->toPlainText()));
    QVERIFY(Control<QPushButton>(dialog, "1012")->isEnabled());
    chosen = whole;
    QTest::mouseClick(Control<QPushButton>(dialog, "1015"), Qt::LeftButton);
    QVERIFY2(!log->toPlainText().contains(U("字节")), qPrintable(log->toPlainText()));
}

void TestUpgradeWindow::aPortThatTakesSecondsToOpenFreezesNothing() {
    // COM1 takes 4 s to open, as Bluetooth links can on Windows; the device is on COM2.
    PtyPair slow;
    DevSim device({"--version", "V100", "--exit-after-finish"});
    QVERIFY(slow.IsOpen() && !device.Path().isEmpty());
    SlowPorts slowPorts({slow.SlavePath()}, 4000);
    PortsVariable ports({slow.SlavePath(), device.Path()});
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("gps.dat"));
    QVERIFY(WriteFile(path, MakePackage(640, 256 * 3, "V200")));

    CUpdaterDialog dialog;
    dialog.SetOpenFileChooser([&](const waypatch::OpenFileRequest&) { return std::optional<QString>(path); });
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTest::mouseClick(Control<QPushButton>(dialog, "1015"), Qt::LeftButton);

    // Paints of the log box, asked for every 20 ms: each one the window could not do is missing.
    auto* log = Control<QPlainTextEdit>(dialog, "1034");
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            paints += event->type() == QEvent::Paint;
            return false;
        }
    } counter;
    log->viewport()->installEventFilter(&counter);
    QTimer repaint;
    connect(&repaint, &QTimer::timeout, log->viewport(), qOverload<>(&QWidget::update));
    repaint.start(20);

    ModalAnswerer answerer;
    QSignalSpy answered(&answerer, &ModalAnswerer::answered);
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(Control<QPushButton>(dialog, "1012"), Qt::LeftButton);
    QVERIFY(dialog.Engine().IsRunning());
    // A click during the search is answered, as during a transfer.
    QTest::mouseClick(Control<QPushButton>(dialog, "1015"), Qt::LeftButton);
    QCOMPARE(answerer.Texts().value(0), U(waypatch::texts::kBusySelecting));

    QVERIFY(answered.wait(10000) || answered.count() > 1);
    QTRY_COMPARE_WITH_TIMEOUT(answerer.Texts().size(), 2, 10000);
    const qint64 ms = clock.elapsed();
    QCOMPARE(answerer.Texts().value(1), U(waypatch::texts::kSuccessBox));
    QVERIFY2(ms < 3000, qPrintable(QStringLiteral("upgraded after %1 ms, COM1 still opening").arg(ms)));
    // About one paint per request while COM1 was opening.
    QVERIFY2(counter.paints >= ms / 20 / 2,
             qPrintable(QStringLiteral("%1 paints in %2 ms").arg(counter.paints).arg(ms)));
    QCOMPARE(dialog.Engine().State().port, 2);
    QCOMPARE(device.WaitForExit(5000), 0);
}

void TestUpgradeWindow::escapeDuringTheSearchEndsIt() {
    PtyPair slow;
    QVERIFY(slow.IsOpen());
    SlowPorts slowPorts({slow.SlavePath()}, 2000);
    PortsVariable ports({slow.SlavePath()});
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("gps.dat"));
    QVERIFY(WriteFile(path, MakePackage(640, 256, "V200")));

    auto dialog = std::make_unique<CUpdaterDialog>();
    dialog->SetOpenFileChooser([&](const waypatch::OpenFileRequest&) { return std::optional<QString>(path); });
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    QTest::mouseClick(Control<QPushButton>(*dialog, "1015"), Qt::LeftButton);
    ModalAnswerer answerer;
    QTest::mouseClick(Control<QPushButton>(*dialog, "1012"), Qt::LeftButton);
    QTest::qWait(300);
    QVERIFY(dialog->Engine().IsProbing());

    QElapsedTimer clock;
    clock.start();
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    QVERIFY(!dialog->isVisible());
    QVERIFY(!dialog->Engine().IsRunning());
    dialog.reset();
    QVERIFY2(clock.elapsed() < 300, qPrintable(QStringLiteral("%1 ms").arg(clock.elapsed())));
    // The port's open returns after the window closed: nothing goes out on it, no box comes.
    QTest::qWait(2200);
    QVERIFY(slow.Read(100).isEmpty());
    QVERIFY(answerer.boxes.isEmpty());
}

QTEST_MAIN(TestUpgradeWindow)
#include "tst_upgradewindow.moc"
