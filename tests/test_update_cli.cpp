// SPDX-License-Identifier: Apache-2.0
// The feed's commands as processes: a vendor packs, publishes and signs; a shop's `update`
// downloads from a local server into the library and `upgrade --latest` upgrades the simulated
// device with it; each refusal exits with its status and its cause line.

#include "CliProcess.h"
#include "DevSim.h"
#include "HttpServer.h"
#include "PackageFile.h"
#include "Signing.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Sets an environment variable for the life of the object.
class Variable {
public:
    Variable(const char* name, const QString& value)
        : m_name(name), m_old(qgetenv(name)), m_was(qEnvironmentVariableIsSet(name)) {
        qputenv(name, value.toLocal8Bit());
    }
    ~Variable() {
        if (m_was)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char* m_name;
    QByteArray m_old;
    bool m_was;
};

class UpdateCli : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(vendor.IsValid()) << "minisign is needed (scripts/setup.sh)";
        ASSERT_TRUE(server.IsListening());
    }

    // The vendor's side, with the command itself: pack, publish, sign (minisign, called by it).
    void Publish(const QByteArray& program, const QByteArray& gps, const QString& version = QStringLiteral("V210")) {
        ASSERT_TRUE(WriteFile(work.filePath("prog.bin"), program));
        ASSERT_TRUE(WriteFile(work.filePath("gps.bin"), gps));
        const QString package = work.filePath("gps-" + version.toLower() + ".dat");
        Cli pack({"pack", "--version", version, "--program", work.filePath("prog.bin"), "--gps",
                  work.filePath("gps.bin"), "-o", package});
        ASSERT_EQ(pack.Finish(), 0) << pack.err.toStdString();
        Cli publish({"publish", feed.path(), package, "--notes", "新增测速点 1200 个", "--date", "2026-12-20", "--sign",
                     vendor.SecretKeyFile()});
        ASSERT_EQ(publish.Finish(), 0) << publish.err.toStdString();
        server.PutFolder("/feed/", feed.path());
    }

    QString FeedUrl() const { return server.Url(QStringLiteral("feed/")); }

    SigningKey vendor;
    HttpServer server;
    QTemporaryDir work, feed, library, state;
    const Variable libraryVariable{"WAYPATCH_LIBRARY", library.path()};
    const Variable stateVariable{"WAYPATCH_STATE", state.path()};
    const KeysVariable keys{vendor.KeysFolder()};
};

} // namespace

TEST_F(UpdateCli, UpdateDownloadsThePackageAndUpgradeLatestSendsIt) {
    Publish(Pattern(130, 1), Pattern(1000, 2));

    Cli check({"update", "--feed", FeedUrl(), "--check"});
    ASSERT_EQ(check.Finish(), 0) << check.err.toStdString();
    const QStringList checked = Lines(check.out);
    ASSERT_FALSE(checked.isEmpty());
    EXPECT_TRUE(checked.contains("library: lacks it")) << check.out.toStdString();
    EXPECT_TRUE(checked.contains("notes: 新增测速点 1200 个"));
    EXPECT_TRUE(checked[1].startsWith("current: V210 (2026-12-20), gps-v210.dat, 1150 bytes, SHA-256 "));
    EXPECT_TRUE(QDir(library.path()).entryList({"*.dat"}).isEmpty());

    Cli update({"update", "--feed", FeedUrl()});
    ASSERT_EQ(update.Finish(), 0) << update.err.toStdString();
    const QString path = Lines(update.out).last();
    EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(library.path()).absoluteFilePath());
    EXPECT_EQ(ReadAll(path), ReadAll(work.filePath("gps-v210.dat")));

    // Again: nothing downloaded, the same path last, for --check as well.
    Cli again({"update", "--feed", FeedUrl(), "--check", "--json"});
    ASSERT_EQ(again.Finish(), 0) << again.err.toStdString();
    const QList<QJsonObject> events = JsonLines(Lines(again.out));
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0]["event"].toString(), "feed");
    EXPECT_TRUE(events[0]["in_library"].toBool());
    EXPECT_TRUE(events[0]["unchanged"].toBool()); // the server said 304
    EXPECT_EQ(events[0]["path"].toString(), path);
    EXPECT_EQ(events[0]["current"].toObject()["version"].toString(), "V210");
    EXPECT_EQ(server.RequestsFor("/feed/gps-v210.dat").size(), 1);

    DevSim device({"--exit-after-finish"});
    ASSERT_FALSE(device.Path().isEmpty());
    Cli upgrade({"upgrade", "--latest"}, device.Path());
    ASSERT_EQ(upgrade.Finish(), 0) << upgrade.err.toStdString();
    EXPECT_EQ(Lines(upgrade.out).first(), "package: " + path);
    ASSERT_EQ(device.WaitForExit(5000), 0);
    EXPECT_EQ(device.ProgramImage(), Padded(Pattern(130, 1), 64));
    EXPECT_EQ(device.GpsImage(), Padded(Pattern(1000, 2), 256));
}

TEST_F(UpdateCli, AFeedInAFolderNeedsNoServer) {
    Publish(Pattern(64, 1), {});
    Cli update({"update", "--feed", QDir::toNativeSeparators(feed.path())});
    ASSERT_EQ(update.Finish(), 0) << update.err.toStdString();
    EXPECT_EQ(ReadAll(Lines(update.out).last()), ReadAll(work.filePath("gps-v210.dat")));
    // The package's GPS section was left out: marked absent.
    Cli info({"info", Lines(update.out).last()});
    ASSERT_EQ(info.Finish(), 0);
    EXPECT_TRUE(info.out.contains("GPS data: none (offset 0xffffffff, length 0)")) << info.out.toStdString();
}

TEST_F(UpdateCli, EachRefusalExitsWithItsStatusAndCause) {
    Publish(Pattern(130, 1), Pattern(1000, 2));
    QTemporaryDir noKeys;
    const struct {
        const char* what;
        std::function<void()> before;
        QStringList args;
        int status;
        const char* cause;
    } cases[] = {
        {"no key installed",
         [&] { qputenv("WAYPATCH_KEYS", noKeys.path().toLocal8Bit()); },
         {"update", "--feed", FeedUrl()},
         2,
         "cause: no trusted key is installed"},
        {"unsigned",
         [&] { server.Remove("/feed/feed.json.minisig"); },
         {"update", "--feed", FeedUrl()},
         2,
         "cause: the feed's list is not signed"},
        {"no feed set", [] {}, {"update"}, 2, "cause: no feed is set"},
        {"a bad address",
         [] {},
         {"update", "--feed", "ftp://example/feed"},
         2,
         "cause: the feed address cannot be used"},
        {"nobody there",
         [] {},
         {"update", "--feed", "http://127.0.0.1:1/feed/"},
         1,
         "cause: the feed cannot be reached"},
        {"an empty library", [] {}, {"upgrade", "--latest"}, 2, "cause: the package library"},
    };
    for (const auto& c : cases) {
        const KeysVariable restore(vendor.KeysFolder());
        server.PutFolder("/feed/", feed.path());
        c.before();
        Cli cli(c.args);
        EXPECT_EQ(cli.Finish(), c.status) << c.what << ": " << cli.err.toStdString();
        EXPECT_TRUE(cli.out.isEmpty()) << c.what << ": " << cli.out.toStdString();
        EXPECT_TRUE(Lines(cli.err).last().startsWith(QString::fromUtf8(c.cause)))
            << c.what << ": " << cli.err.toStdString();
    }

    // --json says the same as an event.
    server.Remove("/feed/feed.json.minisig");
    Cli json({"update", "--feed", FeedUrl(), "--json"});
    EXPECT_EQ(json.Finish(), 2);
    const QList<QJsonObject> events = JsonLines(Lines(json.out));
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0]["event"].toString(), "refused");
    EXPECT_EQ(events[0]["error"].toString(), "feed-unsigned");
    EXPECT_FALSE(events[0]["transient"].toBool());

    // In Chinese the lines say the windows' words, a feed not set the command's own ways; what
    // --json holds stays English.
    Cli taiwan({"update", "--feed", FeedUrl(), "--json", "--lang", "zh_TW"});
    EXPECT_EQ(taiwan.Finish(), 2);
    const QStringList said = Lines(taiwan.err);
    ASSERT_GE(said.size(), 2) << taiwan.err.toStdString();
    EXPECT_EQ(said[said.size() - 2], QString::fromUtf8("waypatch-cli：更新被拒絕"));
    EXPECT_TRUE(said.last().startsWith(QString::fromUtf8("原因：更新來源的清單沒有簽章（缺少 ")))
        << taiwan.err.toStdString();
    const QList<QJsonObject> taiwanEvents = JsonLines(Lines(taiwan.out));
    ASSERT_EQ(taiwanEvents.size(), 1);
    EXPECT_TRUE(taiwanEvents[0]["cause"].toString().startsWith("the feed's list is not signed"));
    Cli noFeed({"update", "--lang", "zh_CN"});
    EXPECT_EQ(noFeed.Finish(), 2);
    EXPECT_TRUE(Lines(noFeed.err).last().startsWith(QString::fromUtf8("原因：没有设置更新源：请用 --feed 给出")))
        << noFeed.err.toStdString();
}

// What is wrong inside a refusal is said in the command's language; --json keeps the English words
// programs have read all along.
TEST_F(UpdateCli, ARefusalsDetailIsSaidInTheCommandsLanguage) {
    Publish(Pattern(64, 1), Pattern(256, 2));
    // Signed by the vendor's key, but its packages are no list.
    const QString damaged = QDir(feed.path()).filePath("feed.json");
    ASSERT_TRUE(WriteFile(damaged, "{\"format\": 1, \"sequence\": 7, \"issued\": \"2026-12-20T08:00:00Z\", "
                                   "\"expires\": \"2027-01-19T08:00:00Z\", \"packages\": {}}"));
    ASSERT_TRUE(vendor.Sign(damaged));
    server.PutFolder("/feed/", feed.path());
    const QString missing = work.filePath("missing.dat");

    const struct {
        const char* language;
        QStringList args;
        const char* line; // the last line on standard error; %1: the missing package
    } cases[] = {
        {"en",
         {"update", "--feed", FeedUrl()},
         "cause: the feed's list is signed but cannot be read: packages is not a list"},
        {"zh_CN", {"update", "--feed", FeedUrl()}, "原因：更新源的列表已签名，但内容无法读取（packages 不是列表）"},
        {"zh_TW", {"update", "--feed", FeedUrl()}, "原因：更新來源的清單已簽章，但內容無法讀取（packages 不是清單）"},
        {"en",
         {"update", "--feed", "ftp://example/feed"},
         "cause: the feed address cannot be used: ftp://example/feed is not an http, https or file address"},
        {"zh_TW",
         {"update", "--feed", "ftp://example/feed"},
         "原因：更新來源位址無法使用：ftp://example/feed 不是 http、https 或 file 位址"},
        // The vendor's commands speak in the command's own words.
        {"en", {"publish", feed.path(), missing}, "waypatch-cli: %1: no such file"},
        {"zh_CN", {"publish", feed.path(), missing}, "waypatch-cli：%1：没有这个文件"},
    };
    for (const auto& c : cases) {
        Cli cli(QStringList(c.args) << "--lang" << c.language);
        EXPECT_EQ(cli.Finish(), 2) << c.language << ": " << cli.err.toStdString();
        EXPECT_EQ(Lines(cli.err).last(), QString::fromUtf8(c.line).replace("%1", QDir::toNativeSeparators(missing)))
            << c.language << ": " << cli.err.toStdString();
    }
    // A version too long for the header, in 繁體中文.
    Cli pack({"pack", "--version", "V21000", "--program", work.filePath("prog.bin"), "-o", missing, "--lang", "zh_TW"});
    EXPECT_EQ(pack.Finish(), 2);
    EXPECT_EQ(Lines(pack.err).last(),
              QString::fromUtf8("waypatch-cli：版本必須是 1 到 4 個位元組（如 V210），不能是 V21000"));

    for (const char* language : {"en", "zh_TW"}) {
        Cli json({"update", "--feed", FeedUrl(), "--json", "--lang", language});
        EXPECT_EQ(json.Finish(), 2);
        const QList<QJsonObject> events = JsonLines(Lines(json.out));
        ASSERT_EQ(events.size(), 1) << language;
        EXPECT_EQ(events[0]["error"].toString(), "feed-damaged");
        EXPECT_EQ(events[0]["cause"].toString(), "the feed's list is signed but cannot be read: packages is not a list")
            << language;
    }
}

TEST_F(UpdateCli, TheProxyOfTheEnvironmentIsUsedButNeverForThisComputer) {
    Publish(Pattern(64, 1), Pattern(256, 2));
    // The local server plays the proxy: a plain request comes to it with the whole URL, an https
    // one as a CONNECT (which it does not serve).
    for (const char* name : {"feed.json", "feed.json.minisig"}) {
        Served served;
        served.body = ReadAll(feed.filePath(QString::fromLatin1(name)));
        server.Put("http://feed.example/gps/" + QByteArray(name), served);
    }
    const Variable http("http_proxy", server.Url());
    const Variable https("https_proxy", server.Url());
    const Variable none("no_proxy", QString());
    Cli plain({"update", "--feed", "http://feed.example/gps/", "--check"});
    EXPECT_EQ(plain.Finish(), 0) << plain.err.toStdString();
    EXPECT_EQ(server.RequestsFor("http://feed.example/gps/feed.json").size(), 1);

    Cli tls({"update", "--feed", "https://feed.example/gps/", "--check"});
    EXPECT_EQ(tls.Finish(), 1) << tls.err.toStdString();
    EXPECT_EQ(server.RequestsFor("feed.example:443").size(), 1);

    // 127.0.0.1 itself goes straight to the server.
    const qsizetype before = server.Requests().size();
    Cli local({"update", "--feed", FeedUrl(), "--check"});
    EXPECT_EQ(local.Finish(), 0) << local.err.toStdString();
    EXPECT_EQ(server.RequestsFor("/feed/feed.json").size(), 1);
    EXPECT_EQ(server.Requests().size(), before + 2);
}

TEST_F(UpdateCli, TheVendorsCommandsRefuseWhatTheyCannotMake) {
    ASSERT_TRUE(WriteFile(work.filePath("prog.bin"), Pattern(10, 1)));
    const QStringList wrong[] = {
        {"pack", "--version", "V210", "-o", work.filePath("x.dat")}, // no image
        {"pack", "--version", "V21000", "--program", work.filePath("prog.bin"), "-o", work.filePath("x.dat")},
        {"pack", "--version", "V210", "--program", work.filePath("missing.bin"), "-o", work.filePath("x.dat")},
        {"publish", feed.path()},
        {"publish", feed.path(), work.filePath("prog.bin"), "--expires-days", "91"},
        {"publish", feed.path(), work.filePath("prog.bin"), "--sequence", "-1"},
        {"publish", feed.path(), work.filePath("prog.bin")}, // not a package
        {"update", "--latest"},
        {"upgrade", "--latest", "x.dat"},
    };
    for (const QStringList& args : wrong) {
        Cli cli(args);
        EXPECT_EQ(cli.Finish(), 2) << args.join(' ').toStdString();
        EXPECT_FALSE(cli.err.isEmpty()) << args.join(' ').toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(work.filePath("x.dat")));
    EXPECT_FALSE(QFileInfo::exists(feed.filePath("feed.json")));
}
