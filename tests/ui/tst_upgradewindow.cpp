// The window against the simulated device on a pseudo-terminal: a whole upgrade from the two
// buttons, and the window closed in the middle of a transfer.

#include "DeviceSim.h"
#include "ModalAnswerer.h"
#include "PackageFile.h"
#include "ui/UpdaterDialog.h"
#include "upgrade/Texts.h"

#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using waypatch::ui::CUpdaterDialog;

namespace {

QString Utf8(const char* text) {
    return QString::fromUtf8(text);
}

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
    void closingDuringTransferEndsIt();
};

void TestUpgradeWindow::wholeUpgrade() {
    QTemporaryDir dir;
    const QString programOut = dir.filePath(QStringLiteral("program.bin"));
    const QString gpsOut = dir.filePath(QStringLiteral("gps.bin"));
    DeviceSim device;
    QVERIFY(
        device.Start({"--version", "V100", "--program-out", programOut, "--gps-out", gpsOut, "--exit-after-finish"}));
    device.MapAsCom1();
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

    QCOMPARE(answerer.Texts(), QStringList{Utf8("恭喜你，升级成功了!")});
    QCOMPARE(answerer.boxes.first().caption, Utf8("GPS行车安全警示器升级工具"));
    QCOMPARE(progress->value(), 99);
    QVERIFY(!positions.isEmpty());
    QVERIFY(std::is_sorted(positions.begin(), positions.end()));
    QVERIFY(dialog.Engine().m_strLog.endsWith(Utf8("升级成功")));
    QVERIFY(Control<QPlainTextEdit>(dialog, "1034")->toPlainText().endsWith(Utf8("升级成功")));
    QCOMPARE(Control<QLineEdit>(dialog, "1001")->text(), QStringLiteral("V100"));
    QCOMPARE(dialog.Engine().m_nPhase, 4);
    QVERIFY(!dialog.Engine().IsRunning());

    // The device has both sections as they are in the package, and the finish frame.
    if (device.Process().state() != QProcess::NotRunning)
        QVERIFY(device.Process().waitForFinished(10000));
    QCOMPARE(device.Process().exitCode(), 0);
    QFile program(programOut), gps(gpsOut);
    QVERIFY(program.open(QIODevice::ReadOnly) && gps.open(QIODevice::ReadOnly));
    QCOMPARE(program.readAll(), Padded(package.mid(20, 1000), 64));
    QCOMPARE(gps.readAll(), Padded(package.mid(1020, 3000), 256));
}

void TestUpgradeWindow::closingDuringTransferEndsIt() {
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("frames.log"));
    DeviceSim device;
    // At the pace of a real line the GPS data takes seconds, so the close comes in the middle.
    QVERIFY(device.Start({"--version", "V100", "--paced", "--log", log}));
    device.MapAsCom1();
    const QString path = dir.filePath(QStringLiteral("gps.dat"));
    QVERIFY(WriteFile(path, MakePackage(640, 60000, "V200")));

    auto dialog = std::make_unique<CUpdaterDialog>();
    dialog->SetOpenFileChooser([&](const waypatch::OpenFileRequest&) { return std::optional<QString>(path); });
    ModalAnswerer answerer;
    bool closing = false;
    int phaseAtClose = -1;
    int blockAtClose = -1;
    connect(Control<QProgressBar>(*dialog, "1005"), &QProgressBar::valueChanged, this, [&](int value) {
        if (value < 10 || closing)
            return;
        closing = true;
        // The close box, clicked from the event loop like a user's click.
        QTimer::singleShot(0, dialog.get(), [&] {
            phaseAtClose = dialog->Engine().m_nPhase;
            blockAtClose = dialog->Engine().m_nBlock;
            dialog->close();
        });
    });
    QTimer::singleShot(0, this, [&] {
        QTest::mouseClick(Control<QPushButton>(*dialog, "1015"), Qt::LeftButton);
        QTest::mouseClick(Control<QPushButton>(*dialog, "1012"), Qt::LeftButton);
    });
    // The program ends when this returns.
    QCOMPARE(dialog->exec(), int(QDialog::Rejected));
    QCOMPARE(phaseAtClose, 2);
    QVERIFY(Control<QProgressBar>(*dialog, "1005")->value() < 99);

    // Nothing announces that nothing happens: give a run that had not stopped the time to send
    // its next blocks (one tick each), then look at what the device got.
    QTest::qWait(300);
    dialog.reset();

    QFile file(log);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    int lastGpsBlock = -1;
    for (const QString& line : lines) {
        QVERIFY2(!line.startsWith(QStringLiteral("finish")), qPrintable(line));
        if (line.startsWith(QStringLiteral("gps "))) {
            const qsizetype at = line.indexOf(QStringLiteral(" block="));
            lastGpsBlock = line.mid(at + 7).section(QLatin1Char(' '), 0, 0).toInt();
        }
    }
    QVERIFY2(lastGpsBlock >= 0, "no GPS block reached the device before the close");
    QVERIFY2(
        lastGpsBlock <= blockAtClose,
        qPrintable(QStringLiteral("block %1 sent after the close at block %2").arg(lastGpsBlock).arg(blockAtClose)));
    QVERIFY(answerer.boxes.isEmpty());
}

QTEST_MAIN(TestUpgradeWindow)
#include "tst_upgradewindow.moc"
