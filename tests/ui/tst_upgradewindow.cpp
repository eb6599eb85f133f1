// The window against the simulated device on a pseudo-terminal: a whole upgrade from the two
// buttons, and the window closed in the middle of a transfer.

#include "DeviceSim.h"
#include "ModalAnswerer.h"
#include "PackageFile.h"
#include "ui/UpdaterDialog.h"
#include "upgrade/Texts.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using waypatch::ui::CUpdaterDialog;

namespace {

QString Utf8(const char* text) { return QString::fromUtf8(text); }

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
    DeviceSim device;
    QVERIFY(device.Start({QStringLiteral("--version"), QStringLiteral("V100")}));
    device.MapAsCom1();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("gps.dat"));
    QVERIFY(WriteFile(path, MakePackage(1000, 3000, "V200")));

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
    QVERIFY(upgrade->isEnabled());
    QVERIFY(!dialog.Engine().IsRunning());
}

void TestUpgradeWindow::closingDuringTransferEndsIt() {
    QFAIL("needs the simulated device's log");
}

QTEST_MAIN(TestUpgradeWindow)
#include "tst_upgradewindow.moc"
