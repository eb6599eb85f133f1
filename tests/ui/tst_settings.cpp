// SPDX-License-Identifier: Apache-2.0
// What the program remembers, in a temporary ini: every setting read back by the next start, each
// kind of setting that can no longer be used dropped without a word, and how the portable copy
// finds its ini.

#include "PackageFile.h"
#include "Text.h"
#include "ui/Settings.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

using waypatch::ui::Settings;

class TestSettings : public QObject {
    Q_OBJECT
private slots:
    void everySettingSurvivesARestart();
    void whatCanNoLongerBeUsedIsDropped();
    void aStoredBatchOutOfRangeIsDropped_data();
    void aStoredBatchOutOfRangeIsDropped();
    void thePortableCopyKeepsItsIniBesideThePrograms();

private:
    QString Ini() const { return m_dir.filePath(QStringLiteral("waypatch.ini")); }
    // The value as the file holds it now.
    QVariant Stored(const QString& key) const { return QSettings(Ini(), QSettings::IniFormat).value(key); }

    QTemporaryDir m_dir;
};

void TestSettings::everySettingSurvivesARestart() {
    const QString package = m_dir.filePath(QStringLiteral("packages/v200.dat"));
    QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("packages"))));
    QVERIFY(WriteFile(package, MakePackage(64, 256)));
    const QString pc2 = m_dir.filePath(QStringLiteral("pc2"));
    QVERIFY(QDir().mkpath(pc2));
    QFile::remove(Ini());
    {
        Settings settings(Ini());
        // Nothing set yet: the defaults.
        QCOMPARE(settings.LastPackage(), QString());
        QCOMPARE(settings.AutoStart(), false);
        QCOMPARE(settings.Batch(), 0);
        QCOMPARE(settings.OperatorName(), QString());
        settings.SetLastPackage(package);
        settings.SetAutoStart(true);
        settings.SetBatch(40);
        settings.SetOperatorName(U(" 张三 "));
        settings.SetStationName(QStringLiteral("BENCH-2"));
        settings.SetExportFolders({pc2});
        QWidget window;
        window.setGeometry(40, 50, 640, 480);
        settings.SaveGeometry(window, QStringLiteral("station"));
    }
    Settings settings(Ini());
    QCOMPARE(settings.LastPackage(), QDir::toNativeSeparators(package));
    QCOMPARE(settings.LastFolder(), QDir::toNativeSeparators(QFileInfo(package).absolutePath()));
    QCOMPARE(settings.AutoStart(), true);
    QCOMPARE(settings.Batch(), 40);
    QCOMPARE(settings.OperatorName(), U("张三"));
    QCOMPARE(settings.StationName(), QStringLiteral("BENCH-2"));
    QCOMPARE(settings.ExportFolders(), QStringList{pc2});
    QWidget window;
    QVERIFY(settings.RestoreGeometry(window, QStringLiteral("station")));
    QCOMPARE(window.size(), QSize(640, 480));
    QVERIFY(!settings.RestoreGeometry(window, QStringLiteral("upgrade"))); // never saved
}

void TestSettings::whatCanNoLongerBeUsedIsDropped() {
    const QString folder = m_dir.filePath(QStringLiteral("gone"));
    QVERIFY(QDir().mkpath(folder));
    const QString damaged = m_dir.filePath(QStringLiteral("damaged.dat"));
    QVERIFY(WriteFile(damaged, "short"));
    QFile::remove(Ini());
    {
        QSettings raw(Ini(), QSettings::IniFormat);
        raw.setValue(QStringLiteral("package/last"), QDir(folder).filePath(QStringLiteral("v200.dat")));
        raw.setValue(QStringLiteral("package/folder"), folder);
        raw.setValue(QStringLiteral("station/autoStart"), QStringLiteral("perhaps"));
        raw.setValue(QStringLiteral("station/batch"), QStringLiteral("-3"));
        raw.setValue(QStringLiteral("station/exportFolders"), QStringList{folder, m_dir.path()});
        raw.setValue(QStringLiteral("windows/station"), QByteArray("not a geometry"));
    }
    QVERIFY(QDir(folder).removeRecursively());
    {
        Settings settings(Ini());
        QCOMPARE(settings.LastPackage(), QString());
        QCOMPARE(settings.LastFolder(), QString());
        QCOMPARE(settings.AutoStart(), false);
        QCOMPARE(settings.Batch(), 0);
        QCOMPARE(settings.ExportFolders(), QStringList{m_dir.path()});
        QWidget window;
        QVERIFY(!settings.RestoreGeometry(window, QStringLiteral("station")));
    }
    for (const char* key : {"package/last", "package/folder", "station/autoStart", "station/batch", "windows/station"})
        QVERIFY2(!Stored(QLatin1String(key)).isValid(), key);
    QCOMPARE(Stored(QStringLiteral("station/exportFolders")).toStringList(), QStringList{m_dir.path()});

    // A package that is there but no longer a package would only bring up a box: dropped too.
    {
        Settings settings(Ini());
        settings.SetLastPackage(damaged);
        QCOMPARE(settings.LastPackage(), QString());
        QCOMPARE(settings.LastFolder(), QDir::toNativeSeparators(m_dir.path())); // the folder is still there
    }
    QVERIFY(!Stored(QStringLiteral("package/last")).isValid());
}

// The batch box takes 0 (不限) to 99999; whatever else an ini holds, edited by hand or written by
// another version, is dropped and read as 不限.
void TestSettings::aStoredBatchOutOfRangeIsDropped_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("read"); // -1: dropped, read as 0
    QTest::newRow("0 (不限)") << QStringLiteral("0") << 0;
    QTest::newRow("1") << QStringLiteral("1") << 1;
    QTest::newRow("the most") << QStringLiteral("99999") << 99999;
    QTest::newRow("negative") << QStringLiteral("-3") << -1;
    QTest::newRow("one more than the most") << QStringLiteral("100000") << -1;
    QTest::newRow("a million") << QStringLiteral("1000000") << -1;
    QTest::newRow("beyond an int") << QStringLiteral("4294967297") << -1;
    QTest::newRow("the lowest int") << QStringLiteral("-2147483648") << -1;
    QTest::newRow("a fraction") << QStringLiteral("2.5") << -1;
    QTest::newRow("hexadecimal") << QStringLiteral("0x10") << -1;
    QTest::newRow("a word") << QStringLiteral("forty") << -1;
    QTest::newRow("empty") << QString() << -1;
}

void TestSettings::aStoredBatchOutOfRangeIsDropped() {
    QFETCH(QString, stored);
    QFETCH(int, read);
    QFile::remove(Ini());
    QSettings(Ini(), QSettings::IniFormat).setValue(QStringLiteral("station/batch"), stored);
    QCOMPARE(Stored(QStringLiteral("station/batch")).toString(), stored);
    Settings settings(Ini());
    QCOMPARE(settings.Batch(), std::max(read, 0));
    if (read < 0)
        QVERIFY(!Stored(QStringLiteral("station/batch")).isValid());
    else
        QCOMPARE(Stored(QStringLiteral("station/batch")).toString(), stored);
}

void TestSettings::thePortableCopyKeepsItsIniBesideThePrograms() {
    QTemporaryDir programs;
    // The installer's copy ships no ini.
    QCOMPARE(Settings::PortableIni(programs.path()), QString());
    const QString ini = QDir(programs.path()).filePath(QStringLiteral("waypatch.ini"));
    QVERIFY(WriteFile(ini, ""));
    QCOMPARE(Settings::PortableIni(programs.path()), ini);
    QCOMPARE(QDir(programs.path()).entryList(QDir::Files),
             QStringList{QStringLiteral("waypatch.ini")}); // no probe left
    {
        Settings settings(Settings::PortableIni(programs.path()));
        settings.SetBatch(7);
    }
    QCOMPARE(QSettings(ini, QSettings::IniFormat).value(QStringLiteral("station/batch")).toInt(), 7);
}

QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
