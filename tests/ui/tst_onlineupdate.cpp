// SPDX-License-Identifier: Apache-2.0
// The vendor's feed in the windows, against a local HTTP server on 127.0.0.1 and keys made here:
// a newer package shown as one line, downloaded with one click and chosen as "选择升级文件" would;
// a refusal said in the line with the chosen package kept; a server that never answers or answers
// slowly holds up neither the window nor its start; the station switches with a run under way,
// which finishes with its own package while the next run takes the new one.

#include "DevSim.h"
#include "HttpServer.h"
#include "ModalAnswerer.h"
#include "PackageFile.h"
#include "PortsVariable.h"
#include "Signing.h"
#include "Text.h"
#include "ui/FeedSettingsDialog.h"
#include "ui/StationWindow.h"
#include "ui/Translations.h"
#include "ui/UpdateBar.h"
#include "ui/UpdateTexts.h"
#include "ui/UpdaterDialog.h"
#include "update/PackageLibrary.h"
#include "update/Publish.h"
#include "update/UpdateState.h"
#include "update/UpdateTexts.h"
#include "upgrade/Texts.h"

#include <QAction>
#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace waypatch;
using waypatch::ui::CUpdateBar;

namespace {

// The words of a text up to its first %1, to find it in a line that fills it in.
QString Lead(const char* utf8) {
    const QString text = U(utf8);
    const qsizetype fill = text.indexOf(QLatin1Char('%'));
    return fill < 0 ? text : text.left(fill);
}

QByteArray Sha256(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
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

// The longest the event loop went without running a 20 ms timer while this lived.
class LoopWatch {
public:
    LoopWatch() {
        m_clock.start();
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { m_longest = std::max(m_longest, m_clock.restart()); });
        m_timer.start();
    }
    qint64 LongestMs() const { return std::max(m_longest, m_clock.elapsed()); }

private:
    QElapsedTimer m_clock;
    QTimer m_timer;
    qint64 m_longest = 0;
};

} // namespace

class TestOnlineUpdate : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void aNewerPackageIsOneLineDownloadedWithOneClickAndChosen();
    void aRefusalSaysWhyAndKeepsTheChosenPackage_data();
    void aRefusalSaysWhyAndKeepsTheChosenPackage();
    void aRefusalsDetailIsSaidInTheWindowsLanguage();
    void aServerThatNeverAnswersHoldsUpNeitherTheStartNorTheWindow();
    void aSlowDownloadShowsItsProgressAndHoldsUpNothing();
    void aPackageThatArrivesDuringARunIsChosenAfterIt();
    void theFeedsAddressIsCheckedBeforeItIsKept();
    void theStationSwitchesWithARunUnderWay();

private:
    // The vendor's side: V200 chosen at first, the feed listing V210, both signed by `m_key`,
    // served under /feed/.
    bool MakeFeed(const QByteArray& notes = "新增测速点 1200 个", qsizetype gpsLength = 256 * 4);
    QString FeedUrl() const { return m_server->Url(QStringLiteral("feed/")); }
    void UseFeed() { update::UpdateState().SetFeedSetting(FeedUrl()); }
    // Short waits, so a server that does not answer is given up on in seconds; a window that waited
    // for it would stand still this long, far past what a busy machine makes of a loop's turn.
    static constexpr std::chrono::milliseconds kQuickTimeout{3000};
    static std::unique_ptr<update::Downloader> QuickDownloader() {
        auto downloader = std::make_unique<update::NetworkDownloader>();
        downloader->SetTimeouts(kQuickTimeout, kQuickTimeout);
        return downloader;
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<SigningKey> m_key;
    std::unique_ptr<KeysVariable> m_keys;
    std::unique_ptr<HttpServer> m_server;
    QString m_oldPackage;  // V200, chosen by hand
    QByteArray m_newBytes; // V210, the feed's current package
};

void TestOnlineUpdate::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    m_key = std::make_unique<SigningKey>();
    QVERIFY2(m_key->IsValid(), "minisign made no key (scripts/setup.sh installs minisign)");
    m_keys = std::make_unique<KeysVariable>(m_key->KeysFolder());
    qputenv("WAYPATCH_LIBRARY", QFile::encodeName(m_dir->filePath(QStringLiteral("library"))));
    qputenv("WAYPATCH_STATE", QFile::encodeName(m_dir->filePath(QStringLiteral("state"))));
    qunsetenv("WAYPATCH_FEED");
    m_server = std::make_unique<HttpServer>();
    QVERIFY(m_server->IsListening());
}

void TestOnlineUpdate::cleanup() {
    ui::UseLanguage(lang::Language::SimplifiedChinese); // a test that failed in another language
    m_server.reset();
    m_keys.reset();
    m_key.reset();
    m_dir.reset();
}

bool TestOnlineUpdate::MakeFeed(const QByteArray& notes, qsizetype gpsLength) {
    const QDir dir(m_dir->path());
    m_oldPackage = dir.filePath(QStringLiteral("gps-v200.dat"));
    m_newBytes = MakePackage(64 * 2, gpsLength, "V210");
    const QString newPackage = dir.filePath(QStringLiteral("gps-v210.dat"));
    const QString feed = dir.filePath(QStringLiteral("feed"));
    if (!WriteFile(m_oldPackage, MakePackage(64 * 2, 256 * 2, "V200")) || !m_key->Sign(m_oldPackage) ||
        !WriteFile(newPackage, m_newBytes) || !m_key->Sign(newPackage) || !dir.mkpath(QStringLiteral("feed")))
        return false;
    update::PublishOptions options;
    options.notes = QString::fromUtf8(notes);
    options.date = QDate(2026, 12, 20);
    const update::PublishResult published = update::Publish(feed, newPackage, options);
    if (!published.error.IsEmpty() || !published.packageSigned || !m_key->Sign(published.feedPath)) {
        qWarning("publish: %s", qPrintable(published.error.In(waypatch::Language::English)));
        return false;
    }
    m_server->PutFolder("/feed/", feed);
    return true;
}

// The whole way, as a user sees it: a line (not a box) with the feed's version, date and notes as
// plain text, one click, the progress in the line, and the package chosen from the library, checked
// again as any chosen package is, and held there.
void TestOnlineUpdate::aNewerPackageIsOneLineDownloadedWithOneClickAndChosen() {
    QVERIFY(MakeFeed("新增测速点 <b>1200</b> 个"));
    ModalAnswerer answerer;
    ui::CUpdaterDialog dialog;
    dialog.show();
    dialog.SelectPackage(m_oldPackage);
    QCOMPARE(dialog.Engine().State().packageVersion, QByteArray("V200"));
    CUpdateBar& bar = dialog.UpdateBar();
    QVERIFY(bar.isHidden()); // no feed, nothing to say

    // The address typed into 更新设置 from the window's menu; kept, it is checked at once.
    const auto action = [&dialog](const char* name) { return dialog.findChild<QAction*>(QLatin1String(name)); };
    QVERIFY(action("updateSettingsAction") && action("checkUpdateAction"));
    bool typed = false;
    QTimer::singleShot(0, &dialog, [&] {
        auto* settings = qobject_cast<ui::CFeedSettingsDialog*>(QApplication::activeModalWidget());
        QVERIFY(settings);
        settings->AddressField()->setText(FeedUrl());
        settings->accept();
        typed = true;
    });
    action("updateSettingsAction")->trigger();
    QVERIFY(typed);
    QCOMPARE(update::UpdateState().FeedSetting(), FeedUrl());
    QTRY_VERIFY_WITH_TIMEOUT(bar.Offers(), 10000);
    QCOMPARE(bar.Line(), U("有新的升级文件 V210（2026-12-20）　新增测速点 <b>1200</b> 个"));
    auto* line = bar.findChild<QLabel*>(QStringLiteral("updateLine"));
    QCOMPARE(line->textFormat(), Qt::PlainText);
    QVERIFY(line->toolTip().contains(QStringLiteral("&lt;b&gt;1200&lt;/b&gt;"))); // shown as typed there too
    QVERIFY(bar.isVisible());
    // The bar sits between the banner and the version box, inside the window.
    QVERIFY(dialog.rect().contains(bar.geometry()));
    QVERIFY(bar.geometry().bottom() < dialog.findChild<QWidget*>(QStringLiteral("1003"))->geometry().top());

    // Another language chosen: the line, its button and the menu say it again in it, the feed's
    // words as they were; and back.
    auto* button = bar.findChild<QPushButton*>(QStringLiteral("updateAction"));
    ui::UseLanguage(lang::Language::English);
    QTRY_COMPARE(button->text(), QStringLiteral("Download and use"));
    QCOMPARE(bar.Line(), U("New package V210 (2026-12-20)　新增测速点 <b>1200</b> 个"));
    QVERIFY(line->toolTip().startsWith(QStringLiteral("<p style='white-space:pre-wrap'>New package V210")));
    QCOMPARE(action("checkUpdateAction")->text(), QStringLiteral("Check for updates(&U)"));
    ui::UseLanguage(lang::Language::SimplifiedChinese);
    QTRY_COMPARE(button->text(), U(texts::kDownloadButton));
    QCOMPARE(bar.Line(), U("有新的升级文件 V210（2026-12-20）　新增测速点 <b>1200</b> 个"));
    QCOMPARE(action("checkUpdateAction")->text(), U(texts::kCheckUpdateItem));

    QCOMPARE(button->text(), U(texts::kDownloadButton));
    QSignalSpy progress(&bar.GetUpdater(), &update::Updater::progress);
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(bar.findChild<QProgressBar*>(QStringLiteral("updateProgress"))->isVisible());
    QCOMPARE(bar.Line(), U(texts::kDownloading).arg(QStringLiteral("V210")));

    QTRY_COMPARE_WITH_TIMEOUT(dialog.Engine().State().packageVersion, QByteArray("V210"), 10000);
    QVERIFY(!progress.isEmpty());
    const QString chosen = dialog.Engine().State().packagePath;
    QCOMPARE(QFileInfo(chosen).absolutePath(),
             QFileInfo(m_dir->filePath(QStringLiteral("library"))).absoluteFilePath());
    QFile file(chosen);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), m_newBytes);
    QCOMPARE(dialog.Engine().State().packageSha256.toHex(), Sha256(m_newBytes));
    QVERIFY(dialog.findChild<QPushButton*>(QStringLiteral("1012"))->isEnabled());
    QCOMPARE(dialog.findChild<QLineEdit*>(QStringLiteral("1019"))->text(), chosen);
    QCOMPARE(bar.Line(), U(texts::kChosenCurrent).arg(QStringLiteral("V210")));
    QVERIFY(!bar.Offers());
    QVERIFY(update::LibraryHold::IsHeld(chosen));
    QVERIFY2(answerer.boxes.isEmpty(), qPrintable(answerer.Texts().join(QLatin1Char('\n'))));

    // Asked again (检查更新), the feed has nothing newer than what is chosen; the old package chosen
    // again by hand, the line offers the feed's once more.
    action("checkUpdateAction")->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(bar.Line(), U(texts::kUpToDate).arg(QStringLiteral("V210")), 10000);
    QVERIFY(!bar.Offers());
    dialog.SelectPackage(m_oldPackage);
    QVERIFY(bar.Offers());
    QVERIFY(!update::LibraryHold::IsHeld(chosen));
}

void TestOnlineUpdate::aRefusalSaysWhyAndKeepsTheChosenPackage_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("atCheck"); // refused when the feed is checked, else when its package is
    QTest::addColumn<QString>("cause");
    QTest::newRow("feed unsigned") << "unsign feed" << true << Lead(update::texts::kFeedUnsigned);
    QTest::newRow("feed changed after signing") << "edit feed" << true << U(update::texts::kSignatureMismatch);
    QTest::newRow("package changed on the server") << "edit package" << false << U(update::texts::kHashMismatch);
    QTest::newRow("package longer than listed") << "lengthen package" << false << Lead(update::texts::kLongerThanSize);
}

void TestOnlineUpdate::aRefusalSaysWhyAndKeepsTheChosenPackage() {
    QFETCH(QString, change);
    QFETCH(bool, atCheck);
    QFETCH(QString, cause);
    QVERIFY(MakeFeed());
    UseFeed();
    if (change == QLatin1String("unsign feed"))
        m_server->Remove("/feed/feed.json.minisig");
    else if (change == QLatin1String("edit feed"))
        m_server->Change("/feed/feed.json", [](Served& s) { s.body.replace("V210", "V211"); });
    else if (change == QLatin1String("edit package"))
        m_server->Change("/feed/gps-v210.dat", [](Served& s) { s.body[s.body.size() - 1] ^= 0x5A; });
    else
        m_server->Change("/feed/gps-v210.dat", [](Served& s) { s.body.append("more"); });

    ModalAnswerer answerer;
    ui::CUpdaterDialog dialog;
    dialog.show();
    dialog.SelectPackage(m_oldPackage);
    const QByteArray before = dialog.Engine().State().packageSha256;
    CUpdateBar& bar = dialog.UpdateBar();
    bar.CheckNow();
    if (!atCheck) {
        QTRY_VERIFY_WITH_TIMEOUT(bar.Offers(), 10000);
        QTest::mouseClick(bar.findChild<QPushButton*>(QStringLiteral("updateAction")), Qt::LeftButton);
    }
    QTRY_VERIFY_WITH_TIMEOUT(bar.Line().startsWith(Lead(texts::kRefused)), 10000);
    QVERIFY2(bar.Line().contains(cause), qPrintable(bar.Line()));
    QVERIFY(!bar.Offers()); // nothing to click on what was refused
    QCOMPARE(dialog.Engine().State().packageSha256, before);
    QCOMPARE(dialog.Engine().State().packagePath, QDir::toNativeSeparators(m_oldPackage));
    QVERIFY(dialog.findChild<QPushButton*>(QStringLiteral("1012"))->isEnabled());
    QVERIFY(update::PackageLibrary().Packages().isEmpty());
    QVERIFY(answerer.boxes.isEmpty());
}

// What is wrong inside a refused list is said in the window's words too, and again in another
// language when one is chosen while the line stands.
void TestOnlineUpdate::aRefusalsDetailIsSaidInTheWindowsLanguage() {
    QVERIFY(MakeFeed());
    UseFeed();
    // Signed by the vendor's key, but its packages are no list.
    const QString feed = QDir(m_dir->path()).filePath(QStringLiteral("feed/feed.json"));
    QVERIFY(WriteFile(feed, "{\"format\": 1, \"sequence\": 7, \"issued\": \"2026-12-20T08:00:00Z\", "
                            "\"expires\": \"2027-01-19T08:00:00Z\", \"packages\": {}}"));
    QVERIFY(m_key->Sign(feed));
    m_server->PutFolder("/feed/", QFileInfo(feed).absolutePath());

    ModalAnswerer answerer;
    ui::CUpdaterDialog dialog;
    dialog.show();
    CUpdateBar& bar = dialog.UpdateBar();
    bar.CheckNow();
    QTRY_VERIFY_WITH_TIMEOUT(bar.Line().startsWith(Lead(texts::kRefused)), 10000);
    QCOMPARE(bar.Line(), U("更新未完成：更新源的列表已签名，但内容无法读取（packages 不是列表）"));
    ui::UseLanguage(lang::Language::TraditionalChinese);
    QTRY_COMPARE(bar.Line(), U("更新未完成：更新來源的清單已簽章，但內容無法讀取（packages 不是清單）"));
    ui::UseLanguage(lang::Language::English);
    QTRY_COMPARE(bar.Line(), QStringLiteral("Update not done: The feed's list is signed, but its contents cannot be "
                                            "read (packages is not a list)"));
    QVERIFY(answerer.boxes.isEmpty());
}

// The window comes up at once with a feed whose server takes the request and never answers: it
// checks by itself a moment later, in the background, the window answering all the while; the
// check gives up in seconds with one quiet line; and it is not asked again the same day, neither
// by this window nor by the next one.
void TestOnlineUpdate::aServerThatNeverAnswersHoldsUpNeitherTheStartNorTheWindow() {
    QVERIFY(MakeFeed());
    m_server->Change("/feed/feed.json", [](Served& s) { s.neverAnswer = true; });
    UseFeed();

    QElapsedTimer start;
    start.start();
    auto dialog = std::make_unique<ui::CUpdaterDialog>();
    CUpdateBar& bar = dialog->UpdateBar();
    bar.SetDownloader(QuickDownloader());
    dialog->show();
    QCoreApplication::processEvents();
    QVERIFY2(start.elapsed() < kQuickTimeout.count() / 2,
             qPrintable(QStringLiteral("up after %1 ms").arg(start.elapsed())));
    QVERIFY(m_server->RequestsFor("/feed/feed.json").isEmpty()); // not before the window is up

    const LoopWatch watch;
    QTRY_COMPARE_WITH_TIMEOUT(m_server->RequestsFor("/feed/feed.json").size(), 1, 5000);
    // Meanwhile the window is the user's: a package is chosen at once.
    dialog->SelectPackage(m_oldPackage);
    QCOMPARE(dialog->Engine().State().packageVersion, QByteArray("V200"));
    QTRY_COMPARE_WITH_TIMEOUT(bar.Line(), U(texts::kOffline), 10000);
    QVERIFY2(watch.LongestMs() < kQuickTimeout.count() / 3,
             qPrintable(QStringLiteral("the loop stood %1 ms").arg(watch.LongestMs())));
    QVERIFY(
        bar.findChild<QLabel*>(QStringLiteral("updateLine"))->toolTip().contains(Lead(update::texts::kUnreachable)));
    QVERIFY(!bar.Offers());

    // Once a day: not again now, nor at the next start.
    bar.CheckIfDue();
    dialog = std::make_unique<ui::CUpdaterDialog>();
    dialog->show();
    QTest::qWait(int(CUpdateBar::kStartDelay.count()) + 800);
    QCOMPARE(m_server->RequestsFor("/feed/feed.json").size(), 1);
    QVERIFY(dialog->UpdateBar().isHidden());
}

// A package that comes 1 KiB at a time: the bar shows it coming, the window answers meanwhile, and
// it is chosen once it is whole.
void TestOnlineUpdate::aSlowDownloadShowsItsProgressAndHoldsUpNothing() {
    QVERIFY(MakeFeed("", 256 * 120)); // about 30 KiB, over 2.4 s
    m_server->Change("/feed/gps-v210.dat", [](Served& s) { s.chunkDelayMs = 80; });
    UseFeed();
    ui::CUpdaterDialog dialog;
    dialog.show();
    CUpdateBar& bar = dialog.UpdateBar();
    bar.CheckNow();
    QTRY_VERIFY_WITH_TIMEOUT(bar.Offers(), 10000);
    QCOMPARE(bar.Line(), U("有新的升级文件 V210（2026-12-20）"));
    auto* progress = bar.findChild<QProgressBar*>(QStringLiteral("updateProgress"));
    const LoopWatch watch;
    QTest::mouseClick(bar.findChild<QPushButton*>(QStringLiteral("updateAction")), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(
        progress->maximum() > 0 && progress->value() > 0 && progress->value() < progress->maximum(), 10000);
    QVERIFY(dialog.Engine().State().packagePath.isEmpty()); // not before it is whole
    QTRY_COMPARE_WITH_TIMEOUT(dialog.Engine().State().packageVersion, QByteArray("V210"), 20000);
    QVERIFY(!progress->isVisible());
    QVERIFY2(watch.LongestMs() < 1000, qPrintable(QStringLiteral("the loop stood %1 ms").arg(watch.LongestMs())));
}

// The download ends while the device is being written: the window does not change packages under
// the run (its box says so), the line says the package was not chosen and keeps its button; after
// the run one click chooses it from the library without downloading it again.
void TestOnlineUpdate::aPackageThatArrivesDuringARunIsChosenAfterIt() {
    QVERIFY(MakeFeed());
    QVERIFY(WriteFile(m_oldPackage, MakePackage(64, 256 * 400, "V200")) && m_key->Sign(m_oldPackage));
    UseFeed();
    DevSim device({"--paced-sleep"});
    QVERIFY(!device.Path().isEmpty());
    const PortsVariable ports({device.Path()});
    ModalAnswerer answerer;
    ui::CUpdaterDialog dialog;
    dialog.show();
    dialog.SelectPackage(m_oldPackage);
    QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("1012")), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(dialog.Engine().IsTransferring(), 10000);

    CUpdateBar& bar = dialog.UpdateBar();
    bar.CheckNow();
    QTRY_VERIFY_WITH_TIMEOUT(bar.Offers(), 10000);
    auto* button = bar.findChild<QPushButton*>(QStringLiteral("updateAction"));
    QTest::mouseClick(button, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(bar.Line(), U(texts::kNotChosen), 10000);
    QVERIFY(dialog.Engine().IsTransferring());
    QCOMPARE(answerer.Texts(), QStringList{U(texts::kBusySelecting)});
    QCOMPARE(dialog.Engine().State().packageVersion, QByteArray("V200"));
    QVERIFY(bar.Offers());

    QTRY_VERIFY_WITH_TIMEOUT(answerer.Texts().contains(U(texts::kSuccessBox)), 30000);
    QTRY_VERIFY(!dialog.Engine().IsRunning());
    QCOMPARE(device.ProgramImage().size(), 64); // the run went on with its own package
    QTest::mouseClick(button, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(dialog.Engine().State().packageVersion, QByteArray("V210"), 10000);
    QCOMPARE(bar.Line(), U(texts::kChosenCurrent).arg(QStringLiteral("V210")));
    QCOMPARE(m_server->RequestsFor("/feed/gps-v210.dat").size(), 1);
}

// 更新设置 keeps an address the feed can be at, and refuses another with its cause in the dialog.
void TestOnlineUpdate::theFeedsAddressIsCheckedBeforeItIsKept() {
    update::UpdateState state;
    const struct {
        const char* typed;
        bool kept;
    } cases[] = {
        {"https://vendor.example/feed/", true},
        {"http://127.0.0.1:8080/feed/feed.json", true},
        {"ftp://vendor.example/feed/", false},
        {"", true}, // clears it
    };
    for (const auto& c : cases) {
        state.SetFeedSetting(QStringLiteral("https://before.example/"));
        ui::CFeedSettingsDialog dialog(state);
        dialog.show();
        QCOMPARE(dialog.AddressField()->text(), QStringLiteral("https://before.example/"));
        dialog.AddressField()->setText(QString::fromUtf8(c.typed));
        dialog.accept();
        auto* problem = dialog.findChild<QLabel*>(QStringLiteral("feedProblem"));
        QVERIFY2(dialog.isVisible() == !c.kept, c.typed);
        QVERIFY2(problem->isVisible() == !c.kept, c.typed);
        QCOMPARE(state.FeedSetting(), c.kept ? QString::fromUtf8(c.typed) : QStringLiteral("https://before.example/"));
        if (!c.kept)
            QVERIFY2(problem->text().startsWith(Lead(update::texts::kBadAddress)), qPrintable(problem->text()));
    }
}

// A device under way when the switch is clicked finishes with the package it started with, and its
// record line names that one; a device attached afterwards gets the new package, and its line
// names it.
void TestOnlineUpdate::theStationSwitchesWithARunUnderWay() {
    QVERIFY(MakeFeed("", 256 * 4));
    // Long enough to be under way when the switch comes.
    QVERIFY(WriteFile(m_oldPackage, MakePackage(64, 256 * 400, "V200")) && m_key->Sign(m_oldPackage));
    UseFeed();
    DevSim busy({"--paced-sleep"});
    QVERIFY(!busy.Path().isEmpty());
    const QString later = m_dir->filePath(QStringLiteral("ttyLATER"));
    const QString record = m_dir->filePath(QStringLiteral("switch.jsonl"));
    ui::StationWindowOptions options;
    options.station.ports = QStringList{busy.Path(), later};
    options.station.namedPorts = true;
    options.station.settleMs = 300;
    options.station.pollMs = 100;
    options.station.askMs = 200;
    options.station.goneMs = 1200;
    options.package = m_oldPackage;
    options.autoStart = true;
    options.recordPath = record;
    ModalAnswerer answerer;
    ui::CStationWindow window(options);
    window.show();
    Station& station = window.GetStation();
    QTRY_VERIFY_WITH_TIMEOUT(station.Port(0).status == PortStatus::Updating, 10000);

    CUpdateBar& bar = window.UpdateBar();
    bar.CheckNow();
    QTRY_VERIFY_WITH_TIMEOUT(bar.Offers(), 10000);
    QCOMPARE(bar.Line(), U("有新的升级文件 V210（2026-12-20）"));
    auto* button = bar.findChild<QPushButton*>(QStringLiteral("updateAction"));
    QCOMPARE(button->text(), U(texts::kStationSwitchButton));
    QTest::mouseClick(button, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(station.PackageVersion(), QByteArray("V210"), 10000);
    QCOMPARE(station.Port(0).status, PortStatus::Updating); // switched under the run
    QCOMPARE(bar.Line(), U(texts::kChosenCurrent).arg(QStringLiteral("V210")));
    QVERIFY(window.findChild<QLabel*>(QStringLiteral("packageVersion"))->text().contains(QStringLiteral("V210")));
    QVERIFY(update::LibraryHold::IsHeld(station.PackagePath()));

    DevSim next({"--link", later});
    QTRY_COMPARE_WITH_TIMEOUT(RecordObjects(record).size(), 2, 30000);
    const QByteArray oldSha = Sha256(MakePackage(64, 256 * 400, "V200"));
    for (const QJsonObject& line : RecordObjects(record)) {
        QCOMPARE(line["outcome"].toString(), QStringLiteral("upgraded"));
        const bool first = line["port"].toString() == busy.Path();
        QCOMPARE(line["package_version"].toString(), first ? QStringLiteral("V200") : QStringLiteral("V210"));
        QCOMPARE(line["package_sha256"].toString().toLatin1(), first ? oldSha : Sha256(m_newBytes));
    }
    QCOMPARE(busy.Stop(), 0);
    QCOMPARE(busy.ProgramImage().size(), 64);
    QVERIFY(answerer.boxes.isEmpty());
}

QTEST_MAIN(TestOnlineUpdate)
#include "tst_onlineupdate.moc"
