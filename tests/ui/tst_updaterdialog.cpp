// SPDX-License-Identifier: Apache-2.0
// The main window without a device: start-up, layout, package selection through the Open
// dialog's seam, the keys that end it or run its default button, the log box, the About box.

#include "EngineInspector.h"
#include "LogBox.h"
#include "ModalAnswerer.h"
#include "PackageFile.h"
#include "Text.h"
#include "ui/AboutDialog.h"
#include "ui/DialogUnits.h"
#include "ui/OpenFileDialog.h"
#include "ui/Settings.h"
#include "ui/Translations.h"
#include "ui/UpdaterDialog.h"
#include "upgrade/Texts.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

using waypatch::ui::CUpdaterDialog;

namespace {

template <typename T> T* Control(const QWidget& dialog, const char* id) {
    T* widget = dialog.findChild<T*>(QString::fromLatin1(id));
    if (!widget)
        qFatal("no control %s", id);
    return widget;
}

// The log as the box shows it: the engine's "\r\n" line ends become the box's lines.
QString Shown(const char* text) {
    return U(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

} // namespace

class TestUpdaterDialog : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void qtTextsSpeakChinese();
    void languageMenuSwitchesAtOnceAndIsRemembered();
    void startUpState();
    void windowFrame();
    void dialogUnits();
    void layoutFitsItsTexts();
    void selectionShowsVersionAndEnablesUpgrade();
    void selectionRequestsTheOpenDialog();
    void cancelledSelectionChangesNothing();
    void enterRunsSelection();
    void escapeAndCloseBoxEndTheDialog_data();
    void escapeAndCloseBoxEndTheDialog();
    void logBoxKeepsTheNewestLineInView();
    void rightClickAnywhereOffersAbout();
    void pathFieldShowsTheFileName();
    void startingWithAPackage_data();
    void startingWithAPackage();
    void messageBoxIsModalWithOneOkButton();
    void aboutBoxLeavesStateAlone_data();
    void aboutBoxLeavesStateAlone();

private:
    bool m_translated = false;
};

void TestUpdaterDialog::initTestCase() {
    // As the program does at its start.
    m_translated = waypatch::ui::UseLanguage(waypatch::lang::Language::SimplifiedChinese);
}

void TestUpdaterDialog::qtTextsSpeakChinese() {
    // scripts/setup.sh installs the translation and the Windows build puts it beside the programs:
    // without it the user reads English buttons among Chinese texts, which this check is for.
    if (!m_translated)
        QFAIL("Qt's Simplified Chinese translation is not installed (Debian: qt6-translations-l10n; run "
              "scripts/setup.sh)");
    CUpdaterDialog dialog;
    dialog.show();
    ModalAnswerer answerer;
    QString ok;
    answerer.onBox = [&](QMessageBox& box) { ok = box.button(QMessageBox::Ok)->text(); };
    dialog.MessageBox(U(waypatch::texts::kSuccessBox), waypatch::TextKind::Result);
    QCOMPARE(ok, U("确定"));

    // The Open dialog's buttons.
    QTemporaryDir dir;
    QFileDialog files;
    waypatch::ui::ConfigureOpenFileDialog(files, {U(waypatch::texts::kFileFilter), dir.path() + '/'});
    auto* buttons = files.findChild<QDialogButtonBox*>();
    QVERIFY(buttons);
    QVERIFY2(buttons->button(QDialogButtonBox::Open)->text().contains(U("打开")),
             qPrintable(buttons->button(QDialogButtonBox::Open)->text()));
    QVERIFY2(buttons->button(QDialogButtonBox::Cancel)->text().contains(U("取消")),
             qPrintable(buttons->button(QDialogButtonBox::Cancel)->text()));
}

void TestUpdaterDialog::startUpState() {
    CUpdaterDialog dialog;
    QCOMPARE(dialog.windowTitle(), U("GPS道路安全警示系统"));
    QCOMPARE(dialog.Engine().State().log, U(waypatch::texts::kFirstPrompt));
    QCOMPARE(dialog.Engine().State().log, U("请点击\"选择升级文件\"按钮读取升级文件\r\n"));
    QCOMPARE(Control<QPlainTextEdit>(dialog, "1034")->toPlainText(), Shown(waypatch::texts::kFirstPrompt));

    auto* upgrade = Control<QPushButton>(dialog, "1012");
    QVERIFY(!upgrade->isEnabled());
    QCOMPARE(upgrade->text(), U("升级"));
    auto* select = Control<QPushButton>(dialog, "1015");
    QVERIFY(select->isEnabled());
    QVERIFY(select->isDefault());
    QCOMPARE(select->text(), U("选择升级文件"));

    auto* progress = Control<QProgressBar>(dialog, "1005");
    QCOMPARE(progress->minimum(), 0);
    QCOMPARE(progress->maximum(), 99);
    QCOMPARE(progress->value(), 0);

    for (const char* id : {"1001", "1003", "1019"})
        QVERIFY2(Control<QLineEdit>(dialog, id)->text().isEmpty(), id);
    QVERIFY(Control<QLineEdit>(dialog, "1001")->isReadOnly());
    QVERIFY(Control<QLineEdit>(dialog, "1003")->isReadOnly());
    QVERIFY(!Control<QLineEdit>(dialog, "1019")->isReadOnly());
    int baud = -1, port = -1;
    dialog.InspectEngine([&](const waypatch::CUpgradeEngine& engine) {
        baud = waypatch::EngineInspector(engine).BaudListSelection();
        port = waypatch::EngineInspector(engine).PortListSelection();
    });
    QCOMPARE(baud, 1);
    QCOMPARE(port, 0);

    QVERIFY(!dialog.windowIcon().isNull());
    QVERIFY(!Control<QLabel>(dialog, "145")->pixmap().isNull());
}

void TestUpdaterDialog::windowFrame() {
    CUpdaterDialog dialog;
    const Qt::WindowFlags flags = dialog.windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    // A window of its own, not a dialog over another one: it gets a task bar entry.
    QCOMPARE(dialog.windowType(), Qt::Window);
    QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
    const waypatch::ui::CDialogUnits du(dialog.font());
    QCOMPARE(dialog.size(), du.Size(291, 313));
}

void TestUpdaterDialog::dialogUnits() {
    // With the metrics of a 7 × 13 font the 274 × 148 picture control is the 480 × 240 picture.
    const waypatch::ui::CDialogUnits du(7, 13);
    QCOMPARE(du.Rect(8, 7, 274, 148), QRect(14, 11, 480, 241));
    QCOMPARE(du.Size(291, 313), QSize(509, 509));
    // Edges are converted separately: two controls that touch in units touch in pixels.
    const QRect left = du.Rect(25, 10, 33, 10);
    const QRect right = du.Rect(58, 10, 33, 10);
    QCOMPARE(left.right() + 1, right.left());

    // Real fonts: a larger font makes a larger window.
    QFont small = waypatch::ui::DialogFont(9);
    QFont large = waypatch::ui::DialogFont(14);
    QVERIFY(waypatch::ui::CDialogUnits(large).Size(291, 313).width() >
            waypatch::ui::CDialogUnits(small).Size(291, 313).width());
}

void TestUpdaterDialog::layoutFitsItsTexts() {
    CUpdaterDialog dialog;
    // Every Chinese text can be drawn with the dialog's font (no empty boxes).
    const QFontMetrics metrics(dialog.font());
    for (QLabel* label : dialog.findChildren<QLabel*>()) {
        for (const QChar c : label->text())
            QVERIFY2(metrics.inFont(c), qPrintable(label->text()));
    }
    // The labels and buttons are wide enough for their text.
    for (QLabel* label : dialog.findChildren<QLabel*>()) {
        if (label->text().isEmpty())
            continue;
        QVERIFY2(metrics.horizontalAdvance(label->text()) <= label->width(), qPrintable(label->text()));
    }
    for (QPushButton* button : dialog.findChildren<QPushButton*>())
        QVERIFY2(metrics.horizontalAdvance(button->text()) < button->width(), qPrintable(button->text()));
    // Everything visible lies inside the window, and the group boxes hold their controls.
    const QRect client = dialog.rect();
    for (QWidget* child : dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!child->isHidden())
            QVERIFY2(client.contains(child->geometry()), qPrintable(child->objectName()));
    }
    const auto groups = dialog.findChildren<QGroupBox*>();
    QCOMPARE(groups.size(), 2);
    for (QGroupBox* group : groups) {
        const bool version = group->title() == U("版本信息");
        const QStringList inside = version ? QStringList{"1001", "1003"} : QStringList{"1005", "1034"};
        for (const QString& id : inside)
            QVERIFY(group->geometry().contains(dialog.findChild<QWidget*>(id)->geometry()));
    }
    // The banner keeps the picture's 2:1 proportions.
    const QPixmap banner = Control<QLabel>(dialog, "145")->pixmap();
    QCOMPARE(banner.width(), banner.height() * 2);
}

void TestUpdaterDialog::selectionShowsVersionAndEnablesUpgrade() {
    QTemporaryDir dir;
    // The version bytes are GBK text: "新版" is D0 C2 B0 E6.
    const QString path = dir.filePath(QStringLiteral("gps.dat"));
    QVERIFY(WriteFile(path, MakePackage(130, 600, QByteArray::fromHex("d0c2b0e6"))));

    CUpdaterDialog dialog;
    dialog.SetOpenFileChooser([&](const waypatch::OpenFileRequest&) { return std::optional<QString>(path); });
    QTest::mouseClick(Control<QPushButton>(dialog, "1015"), Qt::LeftButton);

    QCOMPARE(Control<QLineEdit>(dialog, "1003")->text(), U("新版"));
    QCOMPARE(Control<QLineEdit>(dialog, "1019")->text(), path);
    QVERIFY(Control<QPushButton>(dialog, "1012")->isEnabled());
    QCOMPARE(Control<QPlainTextEdit>(dialog, "1034")->toPlainText(),
             Shown(waypatch::texts::kFirstPrompt) + Shown(waypatch::texts::kSecondPrompt));
    QCOMPARE(dialog.Engine().State().phase, waypatch::Phase::Program);
    QVERIFY(Control<QLineEdit>(dialog, "1001")->text().isEmpty());
}

void TestUpdaterDialog::selectionRequestsTheOpenDialog() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.pkg"));
    QVERIFY(WriteFile(path, MakePackage(64, 0)));

    CUpdaterDialog dialog;
    QList<waypatch::OpenFileRequest> requests;
    dialog.SetOpenFileChooser([&](const waypatch::OpenFileRequest& request) {
        requests << request;
        return std::optional<QString>(path);
    });
    auto* select = Control<QPushButton>(dialog, "1015");
    QTest::mouseClick(select, Qt::LeftButton);
    QTest::mouseClick(select, Qt::LeftButton);
    QCOMPARE(requests.size(), 2);
    QCOMPARE(requests[0].filter, U(waypatch::texts::kFileFilter));
    // First the program's own folder, then the folder of the package chosen last.
    QCOMPARE(QDir(requests[0].initialFolder), QDir(QCoreApplication::applicationDirPath()));
    QCOMPARE(QDir(requests[1].initialFolder), QDir(dir.path()));
}

void TestUpdaterDialog::cancelledSelectionChangesNothing() {
    CUpdaterDialog dialog;
    int asked = 0;
    dialog.SetOpenFileChooser([&](const waypatch::OpenFileRequest&) {
        ++asked;
        return std::optional<QString>();
    });
    QTest::mouseClick(Control<QPushButton>(dialog, "1015"), Qt::LeftButton);
    QCOMPARE(asked, 1);
    QCOMPARE(dialog.Engine().State().log, U(waypatch::texts::kFirstPrompt));
    QVERIFY(Control<QLineEdit>(dialog, "1019")->text().isEmpty());
    QVERIFY(!Control<QPushButton>(dialog, "1012")->isEnabled());
}

void TestUpdaterDialog::enterRunsSelection() {
    CUpdaterDialog dialog;
    int asked = 0;
    dialog.SetOpenFileChooser([&](const waypatch::OpenFileRequest&) {
        ++asked;
        return std::optional<QString>();
    });
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Also from the path box, where Enter is not taken by the edit itself.
    Control<QLineEdit>(dialog, "1019")->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(asked, 1);
    QVERIFY(dialog.isVisible());
}

void TestUpdaterDialog::escapeAndCloseBoxEndTheDialog_data() {
    QTest::addColumn<bool>("escape");
    QTest::newRow("Escape") << true;
    QTest::newRow("close box") << false;
}

void TestUpdaterDialog::escapeAndCloseBoxEndTheDialog() {
    QFETCH(bool, escape);
    CUpdaterDialog dialog;
    QSignalSpy rejected(&dialog, &QDialog::rejected);
    QTimer::singleShot(0, &dialog, [&] {
        if (escape)
            QTest::keyClick(&dialog, Qt::Key_Escape);
        else
            dialog.close();
    });
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));
    QCOMPARE(rejected.count(), 1);
    QVERIFY(!dialog.isVisible());
}

void TestUpdaterDialog::logBoxKeepsTheNewestLineInView() {
    CUpdaterDialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto* box = Control<QPlainTextEdit>(dialog, "1034");
    QString log;
    for (int i = 1; i <= 30; ++i)
        log += QStringLiteral("第%1行 ").arg(i) + QString(80, QLatin1Char('x')) + QStringLiteral("\r\n");
    dialog.ClearLog();
    dialog.AppendLog(log, waypatch::TextKind::Progress);
    dialog.ShowState();
    QCOMPARE(box->document()->blockCount(), 31); // 30 lines and the empty one after the last line end
    QVERIFY(LineInView(*box, 29));
    QVERIFY(!LineInView(*box, 0));
    QCOMPARE(box->horizontalScrollBar()->value(), 0);
    QVERIFY(!box->verticalScrollBar()->isVisible());
    QVERIFY(!box->horizontalScrollBar()->isVisible());
    // A long line wraps, and every piece of it fits the box's width: nothing is cut off at the edge.
    const QTextLayout* longLine = box->document()->lastBlock().previous().layout();
    QVERIFY(longLine->lineCount() > 1);
    for (int i = 0; i < longLine->lineCount(); ++i)
        QVERIFY(longLine->lineAt(i).naturalTextWidth() <= box->viewport()->width());

    // A text without a line end continues the last line, and stays in view.
    dialog.AppendLog(U(waypatch::texts::kSuccessLog), waypatch::TextKind::Result);
    dialog.ShowState();
    QCOMPARE(box->document()->lastBlock().text(), U(waypatch::texts::kSuccessLog));
    QVERIFY(LineInView(*box, box->document()->blockCount() - 1));

    // Cleared, the log starts again at its first line.
    dialog.ClearLog();
    dialog.AppendLog(U(waypatch::texts::kFirstPrompt), waypatch::TextKind::Prompt);
    dialog.ShowState();
    QCOMPARE(box->toPlainText(), Shown(waypatch::texts::kFirstPrompt));
    QVERIFY(LineInView(*box, 0));
}

void TestUpdaterDialog::rightClickAnywhereOffersAbout() {
#ifdef Q_OS_WIN
    QSKIP("the About item is in the system menu");
#endif
    CUpdaterDialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QStringList targets{"102", "1001", "1003", "1019", "1034", "145"};
    for (const QString& id : targets) {
        QWidget* widget = id == "102" ? &dialog : dialog.findChild<QWidget*>(id);
        QVERIFY2(widget, qPrintable(id));
        if (auto* area = qobject_cast<QAbstractScrollArea*>(widget))
            widget = area->viewport();
        QStringList offered;
        QTimer::singleShot(0, &dialog, [&] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                for (QAction* action : menu->actions())
                    offered << action->text();
                menu->close();
            }
        });
        const QPoint at = id == "102" ? QPoint(3, dialog.height() - 3) : widget->rect().center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, widget->mapToGlobal(at));
        QApplication::sendEvent(widget, &event);
        for (const char* item :
             {"帮助(&H)\tF1", "多台升级(&S)...", "检查更新(&U)", "更新设置(&O)...", "关于 Waypatch(&A)..."})
            QVERIFY2(offered.contains(U(item)), qPrintable(id + ": " + offered.join('|')));
    }
}

void TestUpdaterDialog::pathFieldShowsTheFileName() {
    QTemporaryDir dir;
    const QString folder =
        dir.filePath(QStringLiteral("一个很长的文件夹名称/another-rather-long-folder-name/yet-another"));
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/gps-v300.dat");
    QVERIFY(WriteFile(path, MakePackage(64, 0, "V300")));
    CUpdaterDialog dialog;
    dialog.SetOpenFileChooser([&](const waypatch::OpenFileRequest&) { return std::optional<QString>(path); });
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTest::mouseClick(Control<QPushButton>(dialog, "1015"), Qt::LeftButton);
    auto* field = Control<QLineEdit>(dialog, "1019");
    QCOMPARE(field->text(), path);
    QCOMPARE(field->toolTip(), path);
    QVERIFY(field->fontMetrics().horizontalAdvance(path) > field->width()); // the path does not fit
    // The file's name is what shows: the cursor, and so the view, is at the end.
    QCOMPARE(field->cursorPosition(), int(path.size()));
    field->repaint(); // the edit scrolls its text to the cursor when it paints
    const QRect cursor = field->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    QVERIFY2(cursor.left() > field->width() / 2 && cursor.right() <= field->width(),
             qPrintable(
                 QStringLiteral("cursor at %1..%2 of %3").arg(cursor.left()).arg(cursor.right()).arg(field->width())));
}

void TestUpdaterDialog::startingWithAPackage_data() {
    QTest::addColumn<QByteArray>("bytes"); // empty: no such file
    QTest::addColumn<QString>("box");      // empty: none
    QTest::newRow("a package") << MakePackage(64, 256, "V300") << QString();
    QTest::newRow("no such file") << QByteArray() << U(waypatch::texts::kOpenFailed);
    QTest::newRow("too small") << QByteArray("tiny") << U(waypatch::texts::kFileTooSmall);
    QTest::newRow("damaged") << HeaderBytes({"V9", 20, 0xFFFFFFFF, 0x80000000u, 0}) << U(waypatch::texts::kFileDamaged);
}

void TestUpdaterDialog::startingWithAPackage() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, box);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("given.dat"));
    if (!bytes.isEmpty())
        QVERIFY(WriteFile(path, bytes));
    // Given relative to the current folder, as on a command line.
    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir.path());
    CUpdaterDialog dialog;
    QList<waypatch::OpenFileRequest> requests;
    dialog.SetOpenFileChooser([&](const waypatch::OpenFileRequest& r) {
        requests << r;
        return std::optional<QString>();
    });
    dialog.show();
    ModalAnswerer answerer;
    dialog.SelectPackage(QStringLiteral("given.dat"));
    QDir::setCurrent(previous);
    QVERIFY(requests.isEmpty()); // no Open dialog

    QCOMPARE(Control<QLineEdit>(dialog, "1019")->text(), QDir::toNativeSeparators(path));
    QCOMPARE(answerer.Texts(), box.isEmpty() ? QStringList() : QStringList{box});
    QCOMPARE(Control<QPushButton>(dialog, "1012")->isEnabled(), box.isEmpty());
    if (box.isEmpty())
        QCOMPARE(Control<QLineEdit>(dialog, "1003")->text(), QStringLiteral("V300"));
    // The button opens the Open dialog as ever afterwards.
    QTest::mouseClick(Control<QPushButton>(dialog, "1015"), Qt::LeftButton);
    QCOMPARE(requests.size(), 1);
}

void TestUpdaterDialog::messageBoxIsModalWithOneOkButton() {
    CUpdaterDialog dialog;
    dialog.show();
    ModalAnswerer answerer;
    dialog.MessageBox(U(waypatch::texts::kSuccessBox), waypatch::TextKind::Result);
    QCOMPARE(answerer.boxes.size(), 1);
    const ModalAnswerer::Box box = answerer.boxes.first();
    QCOMPARE(box.caption, U("GPS行车安全警示器升级工具"));
    QCOMPARE(box.text, U("恭喜你，升级成功了!"));
    QCOMPARE(box.buttonCount, 1);
    QVERIFY(box.modal);
}

void TestUpdaterDialog::aboutBoxLeavesStateAlone_data() {
    QTest::addColumn<bool>("escape");
    QTest::newRow("确定") << false;
    QTest::newRow("Escape") << true;
}

void TestUpdaterDialog::aboutBoxLeavesStateAlone() {
#ifdef Q_OS_WIN
    QSKIP("the About item is in the system menu");
#endif
    QFETCH(bool, escape);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("gps.dat"));
    QVERIFY(WriteFile(path, MakePackage(64, 256, "V300")));

    CUpdaterDialog dialog;
    dialog.SetOpenFileChooser([&](const waypatch::OpenFileRequest&) { return std::optional<QString>(path); });
    dialog.show();
    QTest::mouseClick(Control<QPushButton>(dialog, "1015"), Qt::LeftButton);
    const QString logBefore = dialog.Engine().State().log;

    // The item of the window's menu.
    QAction* item = nullptr;
    for (QAction* action : dialog.actions()) {
        if (action->text() == U("关于 Waypatch(&A)..."))
            item = action;
    }
    QVERIFY(item);

    bool seen = false;
    QTimer::singleShot(0, &dialog, [&] {
        auto* about = qobject_cast<waypatch::ui::CAboutDialog*>(QApplication::activeModalWidget());
        QVERIFY(about);
        seen = true;
        QCOMPARE(about->windowTitle(), U("关于 Waypatch"));
        QStringList texts;
        for (QLabel* label : about->findChildren<QLabel*>())
            texts << label->text();
        QVERIFY(texts.contains(U("Waypatch 1.0 版")));
        auto* ok = about->findChild<QPushButton*>(QStringLiteral("1"));
        QVERIFY(ok);
        QCOMPARE(ok->text(), U("确定"));
        QVERIFY(ok->isDefault());
        if (escape)
            QTest::keyClick(about, Qt::Key_Escape);
        else
            QTest::mouseClick(ok, Qt::LeftButton);
    });
    item->trigger();
    QVERIFY(seen);
    QVERIFY(!QApplication::activeModalWidget() || QApplication::activeModalWidget() == &dialog);

    QCOMPARE(dialog.Engine().State().log, logBefore);
    QVERIFY(Control<QPushButton>(dialog, "1012")->isEnabled());
    QCOMPARE(Control<QLineEdit>(dialog, "1003")->text(), QStringLiteral("V300"));
    QCOMPARE(Control<QLineEdit>(dialog, "1019")->text(), path);
    QCOMPARE(dialog.Engine().State().phase, waypatch::Phase::Program);
    QCOMPARE(dialog.Engine().State().block, 0);
    QVERIFY(dialog.isVisible());
}

// The language submenu: each choice speaks at once, in the window already open (its texts, its
// menu, the engine's next line), is ticked, and is what the next start reads; 跟随系统 forgets it.
void TestUpdaterDialog::languageMenuSwitchesAtOnceAndIsRemembered() {
#ifdef Q_OS_WIN
    QSKIP("the items are in the system menu there (tst_systemmenu)");
#else
    QStandardPaths::setTestModeEnabled(true); // the settings of ~/.qttest, not the user's
    CUpdaterDialog dialog;
    dialog.show();
    auto* upgrade = dialog.findChild<QPushButton*>(QStringLiteral("1012"));
    auto* about = dialog.findChild<QAction*>(QStringLiteral("aboutAction"));
    auto* banner = dialog.findChild<QLabel*>(QStringLiteral("145"));
    QVERIFY(upgrade && about && banner);
    QCOMPARE(upgrade->text(), U("升级"));
    // The banner's title is the caption, drawn into its picture: one picture for each language.
    const QImage chineseBanner = banner->pixmap().toImage();
    QList<QImage> banners{chineseBanner};
    const struct {
        const char* choice;
        std::optional<waypatch::lang::Language> remembered;
        QString upgrade, title, about;
    } cases[] = {
        {"language_en", waypatch::lang::Language::English, "Upgrade", "GPS Road Safety Warning System",
         "About Waypatch(&A)..."},
        {"language_zh_TW", waypatch::lang::Language::TraditionalChinese, U("升級"), U("GPS道路安全警示系統"),
         U("關於 Waypatch(&A)...")},
        {"language_zh_CN", waypatch::lang::Language::SimplifiedChinese, U("升级"), U("GPS道路安全警示系统"),
         U("关于 Waypatch(&A)...")},
        {"language_system", std::nullopt, {}, {}, {}},
    };
    for (const auto& c : cases) {
        auto* action = dialog.findChild<QAction*>(QLatin1String(c.choice));
        QVERIFY2(action, c.choice);
        action->trigger();
        QCoreApplication::sendPostedEvents(); // QEvent::LanguageChange
        QVERIFY2(action->isChecked(), c.choice);
        QCOMPARE(waypatch::ui::Settings().Language(), c.remembered);
        QCOMPARE(waypatch::ui::ChosenLanguage(), c.remembered);
        if (!c.remembered)
            continue;
        QCOMPARE(upgrade->text(), c.upgrade);
        QCOMPARE(dialog.windowTitle(), c.title);
        QCOMPARE(about->text(), c.about);
        const QImage shown = banner->pixmap().toImage();
        QCOMPARE(shown.size(), chineseBanner.size());
        if (*c.remembered == waypatch::lang::Language::SimplifiedChinese) {
            QVERIFY2(shown == chineseBanner, c.choice);
        } else {
            QVERIFY2(!banners.contains(shown), c.choice);
            banners << shown;
        }
    }
    waypatch::ui::UseLanguage(waypatch::lang::Language::SimplifiedChinese);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(upgrade->text(), U("升级"));
#endif
}

QTEST_MAIN(TestUpdaterDialog)
#include "tst_updaterdialog.moc"
