// SPDX-License-Identifier: Apache-2.0
// The Open dialog for a package: its filters with their labels, the first one selected, the
// initial folder, and which files each filter lists.

#include "Text.h"
#include "ui/OpenFileDialog.h"
#include "upgrade/Texts.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The names the dialog's file list shows.
QStringList Listed(QFileDialog& dialog) {
    auto* view = dialog.findChild<QAbstractItemView*>(QStringLiteral("listView"));
    if (!view)
        return {};
    QStringList names;
    const QAbstractItemModel* model = view->model();
    for (int row = 0; row < model->rowCount(view->rootIndex()); ++row)
        names << model->index(row, 0, view->rootIndex()).data().toString();
    names.sort();
    return names;
}

} // namespace

class TestOpenDialog : public QObject {
    Q_OBJECT
private slots:
    void nameFilters_data();
    void nameFilters();
    void configuredDialog();
    void filtersListTheirFiles();
};

void TestOpenDialog::nameFilters_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("the package filter") << U(waypatch::texts::kFileFilter)
                                        << QStringList{U("压缩文件(*.dat) (*.dat)"), U("压缩文件(*.rar) (*.rar)"),
                                                       U("压缩文件(*.pkg) (*.pkg)"), U("所有文件(*.*) (*)")};
    QTest::newRow("several patterns") << QStringLiteral("Packages|*.dat;*.pkg|")
                                      << QStringList{"Packages (*.dat *.pkg)"};
    QTest::newRow("no trailing bar") << QStringLiteral("A|*.a|B|*.b") << QStringList{"A (*.a)", "B (*.b)"};
    QTest::newRow("empty") << QString() << QStringList{};
}

void TestOpenDialog::nameFilters() {
    QFETCH(QString, filter);
    QFETCH(QStringList, expected);
    QCOMPARE(waypatch::ui::NameFilters(filter), expected);
}

void TestOpenDialog::configuredDialog() {
    QTemporaryDir dir;
    QFileDialog dialog;
    waypatch::ui::ConfigureOpenFileDialog(dialog, {U(waypatch::texts::kFileFilter), dir.path() + '/'});
    QCOMPARE(dialog.acceptMode(), QFileDialog::AcceptOpen);
    QCOMPARE(dialog.nameFilters().size(), 4);
    QCOMPARE(QDir(dialog.directory()), QDir(dir.path()));

    // The list of types shows the labels and nothing else, in their order.
    auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    QVERIFY(types);
    QStringList labels;
    for (int i = 0; i < types->count(); ++i)
        labels << types->itemText(i);
    QCOMPARE(labels,
             (QStringList{U("压缩文件(*.dat)"), U("压缩文件(*.rar)"), U("压缩文件(*.pkg)"), U("所有文件(*.*)")}));
    QCOMPARE(types->currentIndex(), 0);
}

void TestOpenDialog::filtersListTheirFiles() {
    QTemporaryDir dir;
    for (const char* name : {"a.dat", "b.rar", "c.pkg", "README", "d.txt"}) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QFileDialog dialog;
    waypatch::ui::ConfigureOpenFileDialog(dialog, {U(waypatch::texts::kFileFilter), dir.path() + '/'});
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    QTRY_COMPARE(Listed(dialog), QStringList{"a.dat"});
    dialog.selectNameFilter(dialog.nameFilters().at(2));
    QTRY_COMPARE(Listed(dialog), QStringList{"c.pkg"});
    // Every file, also the one without a dot in its name.
    dialog.selectNameFilter(dialog.nameFilters().at(3));
    QTRY_COMPARE(Listed(dialog), (QStringList{"README", "a.dat", "b.rar", "c.pkg", "d.txt"}));
}

QTEST_MAIN(TestOpenDialog)
#include "tst_opendialog.moc"
