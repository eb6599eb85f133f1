// The window against the simulated device on a pseudo-terminal: a whole upgrade from the two
// buttons, and the window closed in the middle of a transfer.

#include "DevSim.h"
#include "ModalAnswerer.h"
#include "PackageFile.h"
#include "PortsVariable.h"
#include "Text.h"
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
    QVERIFY2(
        lastGpsBlock <= blockAtClose,
        qPrintable(QStringLiteral("block %1 sent after the close at block %2").arg(lastGpsBlock).arg(blockAtClose)));
    QVERIFY(answerer.boxes.isEmpty());
}

QTEST_MAIN(TestUpgradeWindow)
#include "tst_upgradewindow.moc"
