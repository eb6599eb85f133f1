// SPDX-License-Identifier: Apache-2.0
// Updates from a signed feed, in this process: the feed's text, every check of the list and of a
// download one by one, the library's keeping, downloads that are cut, refused a range, stalled
// or slow, and HTTPS with a CA of the test's own. A local server on 127.0.0.1 misbehaves on
// demand; the keys are made with minisign.

#include "FakeDownloader.h"
#include "HttpServer.h"
#include "PackageFile.h"
#include "Signing.h"
#include "lang/Language.h"
#include "update/Feed.h"
#include "update/FeedSource.h"
#include "update/PackageLibrary.h"
#include "update/Publish.h"
#include "update/UpdateCauses.h"
#include "update/UpdateState.h"
#include "update/Updater.h"
#include "update/Words.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using namespace waypatch;
using namespace waypatch::update;
using namespace std::chrono_literals;

namespace {

// A file that cannot be opened gives an empty array, the same as an empty file. That is enough
// here, because callers compare the result with bytes that are not empty, so a missing file shows
// up as a failed comparison.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Gives 64 lower-case hex digits, the form ParseFeed() keeps, so the result can be compared
// directly with an entry's hash. Serve() also takes the first 16 digits for its ETag.
QByteArray Sha256(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// The clock of these tests stands still here. Expiry can therefore be tested to the second, and a
// run on any day gives the same outcomes; a feed issued by FeedOf() would sooner or later expire
// under the real clock.
const QDateTime kNow = QDateTime(QDate(2026, 12, 30), QTime(12, 0), Qt::UTC);

// Size and hash come from the package's real bytes, so the entry agrees with the file until a test
// alters a field. The refusal that follows can then be put down to that one change.
FeedEntry EntryOf(const QByteArray& package, const QString& file, const QString& version) {
    FeedEntry entry;
    entry.version = version;
    entry.file = file;
    entry.size = package.size();
    entry.sha256 = Sha256(package);
    entry.date = QStringLiteral("2026-12-20");
    entry.notes = QStringLiteral("新增测速点 1200 个");
    return entry;
}

// With kNow at 30 December noon, the list was issued on the 29th and expires 29 days after kNow,
// which lies within the longest time ahead that a check accepts. Tests of expiry move one of these
// dates, or the clock, and leave the rest as it is.
Feed FeedOf(const QList<FeedEntry>& entries, qint64 sequence = 42) {
    Feed feed;
    feed.sequence = sequence;
    feed.issued = kNow.addDays(-1);
    feed.expires = kNow.addDays(29);
    feed.packages = entries;
    return feed;
}

// A vendor's feed folder served over HTTP, and a shop's PC: its library, its state, an Updater.
class UpdateRig : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(vendor.IsValid()) << "minisign is needed (scripts/setup.sh)";
        ASSERT_TRUE(server.IsListening());
        // Both timeouts lie well below the 10 s that Check() and Download() wait for a signal. A
        // server that hangs is then reported as an outcome with its refusal, not as a signal that
        // never came.
        downloader.SetTimeouts(3000ms, 1500ms);
        updater.SetClock([] { return kNow; });
        source.folder = QUrl(server.Url(QStringLiteral("feed/")));
        source.keyFolders = {vendor.KeysFolder()};
    }

    // A package signed by `key` in the vendor's folder and on the server; its bytes.
    QByteArray ServePackage(const QString& name, const QByteArray& bytes, const SigningKey* key = nullptr) {
        // A null key means the vendor's own. The checks here are EXPECT and not ASSERT, because a
        // fatal assertion can stand only in a function that returns void, and this one hands the
        // bytes back for EntryOf().
        const QString path = QDir(feedDir.path()).filePath(name);
        EXPECT_TRUE(WriteFile(path, bytes));
        EXPECT_TRUE((key ? key : &vendor)->Sign(path));
        Serve(name);
        Serve(name + QStringLiteral(".minisig"));
        return bytes;
    }

    void Serve(const QString& name) {
        Served served;
        served.body = ReadAll(QDir(feedDir.path()).filePath(name));
        // The ETag follows the content: a file served again with other bytes gets another tag, so
        // a conditional request does not match by mistake. Last-Modified is the same for each file
        // and tells no two contents apart. Tests that alter the body through server.Change() leave
        // this tag as it was.
        served.etag = '"' + Sha256(served.body).left(16) + '"';
        served.lastModified = "Sun, 20 Dec 2026 08:00:00 GMT";
        server.Put("/feed/" + name.toUtf8(), served);
    }

    // feed.json as given, signed by `key` (none: left unsigned), on the server.
    void ServeFeedText(const QByteArray& json, const SigningKey* key, bool legacy = false) {
        const QString path = QDir(feedDir.path()).filePath(QStringLiteral("feed.json"));
        // The signature of the list served before goes first, on disk and on the server. Without
        // this, a list meant to be unsigned would be served beside the old signature and be
        // refused as a mismatch instead of as unsigned.
        QFile::remove(path + QStringLiteral(".minisig"));
        server.Remove("/feed/feed.json.minisig");
        ASSERT_TRUE(WriteFile(path, json));
        if (key) {
            // A failed ASSERT here leaves this helper and not the test that called it. The test
            // then goes on without a feed.json put on the server by this call, so the first
            // failure in the output is the one to read.
            ASSERT_TRUE(key->Sign(path, {}, legacy));
            Serve(QStringLiteral("feed.json.minisig"));
        }
        Serve(QStringLiteral("feed.json"));
    }
    void ServeFeed(const Feed& feed, const SigningKey* key) { ServeFeedText(FeedJson(feed), key); }

    // The usual good feed: V210, 300 + 700 bytes.
    FeedEntry ServeGoodFeed() {
        const QByteArray bytes = ServePackage(QStringLiteral("gps-v210.dat"), MakePackage(300, 700, "V210"));
        const FeedEntry entry = EntryOf(bytes, QStringLiteral("gps-v210.dat"), QStringLiteral("V210"));
        // The package is served before the list because the entry needs its bytes for size and
        // hash. Both carry the vendor's signature, and tests change what is served afterwards to
        // bring about one fault at a time.
        ServeFeed(FeedOf({entry}), &vendor);
        return entry;
    }

    CheckOutcome Check(int ms = 10000) {
        // The spy is connected before the call, because the outcome may be emitted while Check()
        // is still running, for example when a check ends without asking the server.
        QSignalSpy spy(&updater, &Updater::checked);
        updater.Check(source);
        // QSignalSpy::wait() waits for the next emission and does not count one that has already
        // come, so the count is looked at first. While it waits it turns the event loop, which the
        // network code and the local server need to get any work done.
        EXPECT_TRUE(spy.count() == 1 || spy.wait(ms)) << "no checked()";
        // Without a signal a default outcome is returned, so that takeFirst() is not called on an
        // empty list. The EXPECT above has marked the test as failed by then.
        return spy.isEmpty() ? CheckOutcome{} : spy.takeFirst().at(0).value<CheckOutcome>();
    }

    // Takes no entry: the updater downloads what its last check accepted, so a test calls Check()
    // before this. One check serves for several downloads, which is how the tests resume a cut
    // one. The spy and the wait work as in Check().
    DownloadOutcome Download(int ms = 10000) {
        QSignalSpy spy(&updater, &Updater::downloaded);
        updater.Download();
        EXPECT_TRUE(spy.count() == 1 || spy.wait(ms)) << "no downloaded()";
        return spy.isEmpty() ? DownloadOutcome{} : spy.takeFirst().at(0).value<DownloadOutcome>();
    }

    // Nothing of a download stays after a refusal: no package, no partial file.
    void ExpectNothingLeft(const FeedEntry& entry) {
        // This asks for an empty library, so it fits tests in which no download has succeeded
        // before. The partial file is looked up by the entry's hash, so the entry passed in must
        // be the one that was listed, altered fields included.
        EXPECT_TRUE(library.Packages().isEmpty());
        EXPECT_FALSE(QFileInfo::exists(library.PartialPath(entry.sha256)));
        EXPECT_FALSE(QFileInfo::exists(library.PartialPath(entry.sha256) + QStringLiteral(".minisig")));
    }

    // The order of these members matters. They are constructed from top to bottom, and the library
    // and the state take their paths from the folders, the updater its three parts from the
    // members above it. They are destroyed in reverse, so the updater ends before what it was
    // built from, and the folders are removed after their users.
    SigningKey vendor;
    QTemporaryDir feedDir, libraryDir, stateDir;
    HttpServer server;
    NetworkDownloader downloader;
    PackageLibrary library{libraryDir.path()};
    UpdateState state{stateDir.path()};
    Updater updater{downloader, library, state};
    FeedSource source;
};

} // namespace

// ---- feed.json, read on its own ----

// A detail is words until it is said: each placeholder filled once, whatever the arguments hold,
// in English from the catalogue, as written, or in the language installed.
TEST(Words, SaidInTheLanguageAskedWithTheArgumentsAsTheyAre) {
    const Words unreachable = Say(QT_TRANSLATE_NOOP("waypatch", "%1：%2"), QStringLiteral("http://h/a%2520b/%1"),
                                  Say(QT_TRANSLATE_NOOP("waypatch", "%1 秒内没有应答"), 0.4));
    EXPECT_EQ(unreachable.In(Language::English), "http://h/a%2520b/%1: no answer within 0.4 s");
    EXPECT_EQ(unreachable.In(Language::Chinese), QString::fromUtf8("http://h/a%2520b/%1：0.4 秒内没有应答"));
    // The Chinese text names %2 before %1, so arguments go by number and not by where they stand:
    // 10 is %1 and 200 is %2, and the English sentence puts them the other way round.
    const Words twice = Say(QT_TRANSLATE_NOOP("waypatch", "连接在收到 %2 字节中的 %1 字节后关闭"), 10, 200);
    EXPECT_EQ(twice.In(Language::English), "the connection closed after 10 of 200 bytes");
    EXPECT_TRUE(Words().IsEmpty());
    // Plain text is not a pattern. Its "%1" has no argument to wait for and comes out as it went
    // in.
    EXPECT_EQ(Words::Plain(QStringLiteral("50%1")).In(Language::Chinese), "50%1");

    lang::Install(lang::Language::TraditionalChinese);
    // Shown follows the language installed at the moment of the call, so a Words made earlier
    // changes with it. Chinese names the text as written in the source, in simplified characters,
    // whatever is installed.
    EXPECT_EQ(unreachable.In(Language::Shown), QString::fromUtf8("http://h/a%2520b/%1：0.4 秒內沒有回應"));
    EXPECT_EQ(unreachable.In(Language::Chinese), QString::fromUtf8("http://h/a%2520b/%1：0.4 秒内没有应答"));
    // The installed language belongs to the whole process, so it is set back before the test ends
    // as well as to show that Shown now gives the same text as Chinese.
    lang::Install(lang::Language::SimplifiedChinese);
    EXPECT_EQ(unreachable.In(Language::Shown), unreachable.In(Language::Chinese));
}

TEST(FeedText, ReadsTheVendorsListAndIgnoresUnknownFields) {
    // The text mixes forms that must be accepted: unknown fields at both levels ("mirror" and
    // "extra"), a time with a fraction, a size written 5.0, a hash in capitals, and a second entry
    // without date or notes.
    const QByteArray sha(64, 'a');
    const FeedParse parse = ParseFeed(R"({"format": 1, "sequence": 42, "issued": "2026-12-20T08:00:00Z",
        "expires": "2027-01-19T08:00:00.5Z", "mirror": "x", "packages": [
        {"version": "V210", "file": "gps-v210.dat", "size": 123456, "sha256": ")" +
                                      sha +
                                      R"(", "date": "2026-12-20", "notes": "新增测速点 1200 个", "extra": [1]},
        {"version": "V200", "file": "gps-v200.dat", "size": 5.0, "sha256": ")" +
                                      sha.toUpper() + R"("}]})");
    ASSERT_EQ(parse.fault, FeedFault::None) << parse.detail.In(Language::English).toStdString();
    const Feed& feed = *parse.feed;
    EXPECT_EQ(feed.sequence, 42);
    EXPECT_EQ(feed.issued, QDateTime(QDate(2026, 12, 20), QTime(8, 0), Qt::UTC));
    // The feed says 08:00:00.5; the fraction is dropped and the whole second is kept. The time
    // written by FeedJson() therefore reads back equal further down.
    EXPECT_EQ(feed.expires, QDateTime(QDate(2027, 1, 19), QTime(8, 0), Qt::UTC));
    ASSERT_EQ(feed.packages.size(), 2);
    EXPECT_EQ(feed.packages[0].version, QStringLiteral("V210"));
    EXPECT_EQ(feed.packages[0].size, 123456);
    EXPECT_EQ(feed.packages[0].notes, QStringLiteral("新增测速点 1200 个"));
    // JSON has one kind of number, so 5.0 counts as the whole number 5. A size with a real
    // fraction, such as 2.5, is refused in the next test.
    EXPECT_EQ(feed.packages[1].size, 5);
    EXPECT_EQ(feed.packages[1].sha256, sha); // kept in lower case
    // Date and notes may be left out of an entry. They read as empty text and not as a fault.
    EXPECT_TRUE(feed.packages[1].date.isEmpty());

    // What publish writes reads back the same.
    const FeedParse again = ParseFeed(FeedJson(feed));
    ASSERT_TRUE(again.feed);
    EXPECT_EQ(again.feed->packages[0].file, feed.packages[0].file);
    EXPECT_EQ(again.feed->expires, feed.expires);
}

TEST(FeedText, RefusesAnythingThatIsNotExactlyAFeed) {
    const QByteArray sha(64, 'b');
    // Builds a good feed with one package and puts the extra field inside that package, after its
    // hash. Cases made with an empty field replace one value in the text instead; if the replaced
    // text were not found, the feed would stay good and the case would fail for want of a fault.
    auto with = [&](const QByteArray& field) {
        return R"({"format": 1, "sequence": 1, "issued": "2026-12-20T08:00:00Z", "expires": "2027-01-19T08:00:00Z",
                   "packages": [{"version": "V1", "file": "a.dat", "size": 10, "sha256": ")" +
               sha + "\"" + field + "}]}";
    };
    // Builds a feed whose first fields are the caller's and whose package list is empty. An empty
    // list is not a fault of the text; it is refused later, by the updater's check, as NoPackage.
    // What fails here is thus the field under test.
    auto top = [&](const QByteArray& fields) {
        return "{" + fields +
               R"(, "issued": "2026-12-20T08:00:00Z", "expires": "2027-01-19T08:00:00Z", "packages": []})";
    };
    // The fault tells how far the reading got: NotJson when the text is no JSON object,
    // WrongFormat when the format is missing or not the number 1, BadField for a value of the
    // wrong kind or range. Bytes that are not UTF-8 are refused even inside an unknown field, and
    // 1e300 is whole but far beyond a 64-bit integer.
    const struct {
        const char* what;
        QByteArray text;
        FeedFault fault;
    } cases[] = {
        {"not JSON", "{", FeedFault::NotJson},
        {"a list", "[]", FeedFault::NotJson},
        {"not UTF-8", top(R"("format": 1, "sequence": 1, "x": ")" + QByteArray("\xff\xfe") + "\""), FeedFault::NotJson},
        {"format 2", top(R"("format": 2, "sequence": 1)"), FeedFault::WrongFormat},
        {"format as text", top(R"("format": "1", "sequence": 1)"), FeedFault::WrongFormat},
        {"no format", top(R"("sequence": 1)"), FeedFault::WrongFormat},
        {"sequence 1.5", top(R"("format": 1, "sequence": 1.5)"), FeedFault::BadField},
        {"sequence -1", top(R"("format": 1, "sequence": -1)"), FeedFault::BadField},
        {"sequence 1e300", top(R"("format": 1, "sequence": 1e300)"), FeedFault::BadField},
        {"sequence as text", top(R"("format": 1, "sequence": "7")"), FeedFault::BadField},
        {"size 0", with("").replace("\"size\": 10", "\"size\": 0"), FeedFault::BadField},
        {"size 2.5", with("").replace("\"size\": 10", "\"size\": 2.5"), FeedFault::BadField},
        {"size 2^33", with("").replace("\"size\": 10", "\"size\": 8589934592"), FeedFault::BadField},
        {"sha256 short", with("").replace(sha, sha.left(63)), FeedFault::BadField},
        {"sha256 not hex", with("").replace(sha, QByteArray(64, 'g')), FeedFault::BadField},
        {"notes a number", with(R"(, "notes": 5)"), FeedFault::BadField},
        {"a local time", with("").replace("2027-01-19T08:00:00Z", "2027-01-19T08:00:00+08:00"), FeedFault::BadField},
        {"a path", with("").replace("a.dat", "../a.dat"), FeedFault::BadField},
    };
    for (const auto& c : cases) {
        const FeedParse parse = ParseFeed(c.text);
        EXPECT_EQ(parse.fault, c.fault) << c.what << ": " << parse.detail.In(Language::English).toStdString();
        // A fault comes without a feed, so a caller cannot go on with the part that was read
        // before the bad field.
        EXPECT_FALSE(parse.feed) << c.what;
    }
}

TEST(FeedText, OnlyPlainFileNamesOfTheFeedsOwnFolder) {
    // These come close to names that are refused. Windows reserves CON and COM1 to COM9 as device
    // names, but not CONSOLE or com10, so the whole name before the dot has to match, not its
    // beginning.
    for (const char* good : {"gps-v210.dat", "升级 V210.dat", "a", "CONSOLE.dat", "com10.dat", "x.y.z"})
        EXPECT_TRUE(IsSafeFileName(QString::fromUtf8(good))) << good;
    // The list goes by Windows' rules on each platform, since a shop's PC may run it: both
    // slashes, drive and stream colons, wildcards, control characters, and device names in either
    // case, with or without an extension. A dot or space at the end is dropped by Windows, so such
    // a name would mean another file.
    for (const char* bad : {"",
                            ".",
                            "..",
                            "../x.dat",
                            "a/b.dat",
                            "a\\b.dat",
                            "C:x.dat",
                            "\\\\server\\share",
                            "x.dat:stream",
                            "a\tb",
                            "a\nb",
                            "CON",
                            "con.dat",
                            "NUL.txt",
                            "COM1",
                            "lpt9.dat",
                            "name.",
                            "name ",
                            " name",
                            "a..b",
                            "a?b",
                            "a*b",
                            "a|b",
                            "a<b",
                            "a\"b"})
        EXPECT_FALSE(IsSafeFileName(QString::fromUtf8(bad))) << bad;
    // Each character is allowed, but common file systems end a name at 255, so 256 is refused for
    // its length alone.
    EXPECT_FALSE(IsSafeFileName(QString(256, QLatin1Char('a'))));
    // U+202E turns the direction of the text after it: "a", the mark and "tad.exe" would be shown
    // as "aexe.dat", a harmless-looking ending for a name that really ends in .exe.
    EXPECT_FALSE(IsSafeFileName(QStringLiteral("a") + QChar(0x202E) + QStringLiteral("tad.exe"))); // a direction mark
}

// ---- where the feed comes from ----

TEST(FeedAddress, GivenThenEnvironmentThenSettingThenTheVendorsFeedUrl) {
    QTemporaryDir keys;
    ASSERT_TRUE(WriteFile(keys.filePath(QStringLiteral("vendor.pub")), "untrusted comment: x\nRWQ\n"));
    ASSERT_TRUE(WriteFile(keys.filePath(QStringLiteral("feed.url")),
                          "# the vendor's feed\n\nhttps://cdn.example/feed/feed.json\n"));
    const KeysVariable installed(keys.path());
    // A value inherited from the shell that runs the tests would win over the feed.url file and
    // spoil the first lookup, so the variable is removed before it.
    qunsetenv("WAYPATCH_FEED");

    const FeedLookup fromFile = FindFeed({}, {});
    ASSERT_TRUE(fromFile.source);
    EXPECT_EQ(fromFile.source->origin, FeedOrigin::FeedUrlFile);
    // The address named the list itself, while the source keeps the folder with its closing slash.
    // The list, its signature and the packages are all addressed from that folder through
    // FileUrl().
    EXPECT_EQ(fromFile.source->folder, QUrl(QStringLiteral("https://cdn.example/feed/")));
    // Only the keys beside the feed.url sign it.
    EXPECT_EQ(fromFile.source->keyFolders, QStringList{QFileInfo(keys.path()).absoluteFilePath()});

    // Each step adds a stronger origin while the weaker ones stay in place: the setting over the
    // file, then the variable over the setting, then the given address over both. The origin
    // reported shows which one won.
    EXPECT_EQ(FindFeed({}, QStringLiteral("http://shop.lan/f")).source->origin, FeedOrigin::Setting);
    qputenv("WAYPATCH_FEED", "/media/usb/feed");
    const FeedLookup fromEnvironment = FindFeed({}, QStringLiteral("http://shop.lan/f"));
    EXPECT_EQ(fromEnvironment.source->origin, FeedOrigin::Environment);
    EXPECT_TRUE(fromEnvironment.source->IsLocal());
    // A plain path becomes a file URL and gets the closing slash it lacked. Without the slash,
    // resolving a name against it would replace "feed" instead of going into it.
    EXPECT_EQ(fromEnvironment.source->folder, QUrl(QStringLiteral("file:///media/usb/feed/")));
    const FeedLookup given = FindFeed(QStringLiteral("file:///srv/feed/"), QStringLiteral("http://shop.lan/f"));
    EXPECT_EQ(given.source->origin, FeedOrigin::Given);
    // An address given by hand is not tied to a vendor's folder, so the keys of all key folders
    // may sign it. An address from a feed.url accepts the keys of its own folder and no others.
    EXPECT_EQ(given.source->keyFolders, KeyFolders());
    qunsetenv("WAYPATCH_FEED");

    // The feed.url written above is still in place and would give a source. A bad address that was
    // given is nevertheless reported with its reason, and the lookup does not fall back to another
    // feed behind the user's back.
    for (const char* bad : {"ftp://host/feed", "https://user:pw@host/feed", "http:///nohost", "mailto:a@b"}) {
        const FeedLookup lookup = FindFeed(QString::fromLatin1(bad), {});
        EXPECT_FALSE(lookup.source) << bad;
        EXPECT_FALSE(lookup.problem.IsEmpty()) << bad;
    }
    // The name goes into the URL percent-encoded, as one segment.
    FeedSource source;
    source.folder = QUrl(QStringLiteral("https://cdn.example/a%20b/"));
    // An unencoded # would begin a fragment and ? a query, and the server would be asked for a
    // shorter name. The folder's own %20 stays as it is and is not encoded a second time into
    // %2520.
    EXPECT_EQ(source.FileUrl(QStringLiteral("升级 #1?.dat")).toString(QUrl::FullyEncoded),
              QStringLiteral("https://cdn.example/a%20b/%E5%8D%87%E7%BA%A7%20%231%3F.dat"));
}

// ---- the feed's checks, over HTTP ----

TEST_F(UpdateRig, AGoodFeedDownloadsTheExactPackageIntoTheLibrary) {
    const FeedEntry entry = ServeGoodFeed();
    const CheckOutcome checked = Check();
    ASSERT_TRUE(checked.problem.Ok()) << UpdateCause(checked.problem).toStdString();
    ASSERT_TRUE(checked.feed);
    EXPECT_EQ(checked.feed->Current().version, QStringLiteral("V210"));
    EXPECT_EQ(checked.feed->KeyName(), QStringLiteral("vendor"));
    EXPECT_FALSE(checked.inLibrary);
    EXPECT_TRUE(checked.OffersOtherThan(QByteArray()));
    // The hash is compared without regard to case. An empty hash stands for no package at all, so
    // anything listed counts as another one.
    EXPECT_FALSE(checked.OffersOtherThan(entry.sha256.toUpper()));

    QSignalSpy progress(&updater, &Updater::progress);
    const DownloadOutcome downloaded = Download();
    ASSERT_TRUE(downloaded.problem.Ok()) << UpdateCause(downloaded.problem).toStdString();
    ASSERT_TRUE(downloaded.package);
    EXPECT_FALSE(downloaded.alreadyHad);
    EXPECT_EQ(ReadAll(downloaded.package->path), MakePackage(300, 700, "V210"));
    EXPECT_TRUE(QFileInfo::exists(downloaded.package->path + QStringLiteral(".minisig")));
    EXPECT_EQ(QFileInfo(downloaded.package->path).absolutePath(), QFileInfo(libraryDir.path()).absoluteFilePath());
    EXPECT_FALSE(QFileInfo::exists(library.PartialPath(entry.sha256)));
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.last().at(0).toLongLong(), entry.size);

    // The package in the library is one any window may choose: it verifies as any package does.
    PackageSnapshot snapshot;
    EXPECT_EQ(TakeSnapshot(downloaded.package->path, TrustedKeys::Load({vendor.KeysFolder()}), snapshot),
              PackageError::None);
    EXPECT_TRUE(snapshot.trust.Verified());

    // Checked again: the server says it has not changed, the copy held is checked again, and the
    // library has the package.
    const CheckOutcome again = Check();
    ASSERT_TRUE(again.problem.Ok()) << UpdateCause(again.problem).toStdString();
    EXPECT_TRUE(again.unchanged);
    ASSERT_TRUE(again.inLibrary);
    EXPECT_EQ(again.inLibrary->path, downloaded.package->path);
    const QList<SeenRequest> asked = server.RequestsFor("/feed/feed.json");
    ASSERT_EQ(asked.size(), 2);
    // The tag is worked out here as Serve() does it, from the bytes of the list. It proves that
    // the second check sent back the tag it had been given, which is what lets the server answer
    // 304 without a body.
    EXPECT_EQ(asked[1].headers.value("if-none-match"),
              '"' + Sha256(ReadAll(feedDir.filePath("feed.json"))).left(16) + '"');
    EXPECT_EQ(asked[1].status, 304);
    // The package is found by its content in the library, so no second request goes out; the count
    // on the server stays at 1.
    EXPECT_TRUE(Download().alreadyHad);
    EXPECT_EQ(server.RequestsFor("/feed/gps-v210.dat").size(), 1);

    // Changed in the library's folder, it is no longer the package: downloaded again, in its place.
    ASSERT_TRUE(WriteFile(downloaded.package->path, MakePackage(300, 700, "V999")));
    EXPECT_FALSE(Check().inLibrary);
    const DownloadOutcome replaced = Download();
    ASSERT_TRUE(replaced.package);
    EXPECT_FALSE(replaced.alreadyHad);
    EXPECT_EQ(replaced.package->path, downloaded.package->path);
    EXPECT_EQ(ReadAll(replaced.package->path), MakePackage(300, 700, "V210"));
    EXPECT_EQ(library.Packages().size(), 1);
}

TEST_F(UpdateRig, EveryCheckOfTheListRefusesOnItsOwn) {
    // A complete key pair whose public half is in none of the source's key folders. Its signatures
    // are well formed, so the refusal is for the key and not for the signature's form.
    const SigningKey other(QStringLiteral("other"));
    ASSERT_TRUE(other.IsValid());
    const QByteArray bytes = ServePackage(QStringLiteral("gps-v210.dat"), MakePackage(300, 700, "V210"));
    const FeedEntry entry = EntryOf(bytes, QStringLiteral("gps-v210.dat"), QStringLiteral("V210"));
    const QByteArray good = FeedJson(FeedOf({entry}));

    Feed expired = FeedOf({entry});
    // Each limit is tried one second beyond: expired one second before kNow, and later one second
    // past the longest time allowed ahead. An error of a whole day, or of the wrong unit, would
    // thus be noticed.
    expired.expires = kNow.addSecs(-1);
    Feed tooFar = FeedOf({entry});
    tooFar.expires = kNow.addDays(kMaxExpiresDays).addSecs(1);
    QByteArray format2 = good;
    // The text is altered before it is signed, so the signature holds and the format is the one
    // thing wrong. The same goes for the padded list below.
    format2.replace("\"format\": 1", "\"format\": 2");
    QByteArray padded = good;
    // Spaces after the opening brace leave the JSON valid. As many as the limit are added to a
    // list that already has a length, so the total lies above the limit and nothing else is wrong
    // with it.
    padded.insert(1, QByteArray(kMaxFeedBytes, ' '));

    const struct {
        const char* what;
        std::function<void()> serve;
        Refusal refusal;
    } cases[] = {
        {"unsigned", [&] { ServeFeedText(good, nullptr); }, Refusal::FeedUnsigned},
        {"signed by an unknown key", [&] { ServeFeedText(good, &other); }, Refusal::UnknownKey},
        {"changed after signing",
         [&] {
             ServeFeedText(good, &vendor);
             // The change is made on the server after signing, so signature and text no longer
             // belong together. V211 is as long as V210, which leaves the length out of it.
             server.Change("/feed/feed.json", [](Served& s) { s.body.replace("V210", "V211"); });
         },
         Refusal::SignatureMismatch},
        {"a damaged signature",
         [&] {
             ServeFeedText(good, &vendor);
             server.Change("/feed/feed.json.minisig",
                           [](Served& s) { s.body = "untrusted comment: x\nnot a signature\n"; });
         },
         Refusal::SignatureUnreadable},
        {"longer than 1 MiB", [&] { ServeFeedText(padded, &vendor); }, Refusal::FeedTooLarge},
        {"a signature longer than 4 KiB",
         [&] {
             ServeFeedText(good, &vendor);
             server.Change("/feed/feed.json.minisig",
                           [](Served& s) { s.body += QByteArray(kMaxSignatureBytes, '\n'); });
         },
         Refusal::SignatureTooLarge},
        {"format 2", [&] { ServeFeedText(format2, &vendor); }, Refusal::WrongFormat},
        {"expired", [&] { ServeFeed(expired, &vendor); }, Refusal::Expired},
        {"expiring more than 90 days ahead", [&] { ServeFeed(tooFar, &vendor); }, Refusal::ExpiresTooFar},
        {"listing nothing", [&] { ServeFeed(FeedOf({}), &vendor); }, Refusal::NoPackage},
        {"not there", [&] { server.Remove("/feed/feed.json"); }, Refusal::NotFound},
    };
    // The cases use the same rig one after another. Each one that needs a list serves it anew with
    // its signature, which also undoes what the case before had changed on the server.
    for (const auto& c : cases) {
        c.serve();
        const CheckOutcome outcome = Check();
        EXPECT_EQ(outcome.problem.refusal, c.refusal) << c.what << ": " << UpdateCause(outcome.problem).toStdString();
        EXPECT_FALSE(outcome.feed) << c.what;
        EXPECT_FALSE(UpdateCause(outcome.problem, Language::Chinese).isEmpty()) << c.what;
        // Transient marks failures where trying again may help, such as a server that cannot be
        // reached. These are faults of what the vendor published, and the same list would be
        // refused again.
        EXPECT_FALSE(outcome.problem.Transient()) << c.what;
        // A list refused leaves no sequence behind: a good one of any number is taken afterwards.
        EXPECT_TRUE(state.Sequences().isEmpty()) << c.what;
    }
    // One second before noon is 11:59:59, and the cause shows the time to the minute, hence 11:59.
    EXPECT_TRUE(
        UpdateCause(Problem{.refusal = Refusal::Expired, .expires = expired.expires}).contains("2026-12-30 11:59"));
}

TEST_F(UpdateRig, ALegacySignatureOfTheListIsTakenWhereItCanBeChecked) {
    const QByteArray bytes = ServePackage(QStringLiteral("gps-v210.dat"), MakePackage(300, 700, "V210"));
    const QByteArray good = FeedJson(FeedOf({EntryOf(bytes, QStringLiteral("gps-v210.dat"), QStringLiteral("V210"))}));
    // minisign's legacy form signs the file's bytes themselves, where its usual form signs a hash
    // of them. A check of the legacy form therefore needs the whole text at once, which is where
    // the length begins to matter.
    ServeFeedText(good, &vendor, true);
    EXPECT_TRUE(Check().problem.Ok());
    // Over more than the Ed25519 check takes at once: refused with the reason, never a crash.
    QByteArray long_ = good;
    // 70000 spaces keep the list far below its 1 MiB limit, so the refusal comes from the
    // signature check and not from FeedTooLarge.
    long_.insert(1, QByteArray(70000, ' '));
    ServeFeedText(long_, &vendor, true);
    const CheckOutcome outcome = Check();
    EXPECT_EQ(outcome.problem.refusal, Refusal::SignatureUnreadable);
    // The cause has to name the option, because the list itself is in order and the vendor could
    // not otherwise tell that signing without it is the way out.
    EXPECT_TRUE(UpdateCause(outcome.problem).contains(QStringLiteral("minisign -l")))
        << UpdateCause(outcome.problem).toStdString();
}

TEST_F(UpdateRig, AnOlderSequenceFromTheSameKeyIsRefusedWhereverItComesFrom) {
    const QByteArray bytes = ServePackage(QStringLiteral("gps-v210.dat"), MakePackage(300, 700, "V210"));
    const FeedEntry entry = EntryOf(bytes, QStringLiteral("gps-v210.dat"), QStringLiteral("V210"));
    ServeFeed(FeedOf({entry}, 42), &vendor);
    const CheckOutcome first = Check();
    ASSERT_TRUE(first.feed);
    const QByteArray keyId = first.feed->KeyId();
    ServeFeed(FeedOf({entry}, 42), &vendor); // the same again: fine
    ASSERT_TRUE(Check().problem.Ok());

    // The old list, copied to a USB stick: another address, the same key.
    ServeFeed(FeedOf({entry}, 41), &vendor);
    QTemporaryDir stick;
    ASSERT_TRUE(QFile::copy(feedDir.filePath("feed.json"), stick.filePath("feed.json")));
    ASSERT_TRUE(QFile::copy(feedDir.filePath("feed.json.minisig"), stick.filePath("feed.json.minisig")));
    // The same older list is offered over HTTP and from a local folder. The highest sequence is
    // kept under the key's id and not under the address, so moving the list does not get round it:
    // 41 is below 42 in both places.
    for (const QUrl& folder : {QUrl(server.Url(QStringLiteral("feed/"))), QUrl::fromLocalFile(stick.path() + '/')}) {
        source.folder = folder;
        const CheckOutcome outcome = Check();
        EXPECT_EQ(outcome.problem.refusal, Refusal::Rollback) << folder.toString().toStdString();
        EXPECT_EQ(outcome.problem.sequence, 41);
        EXPECT_EQ(outcome.problem.highest, 42);
    }
    // Another program of this PC sees the same: the state is below both.
    EXPECT_EQ(UpdateState(stateDir.path()).Sequences().value(keyId), 42);
}

TEST_F(UpdateRig, AnUnchangedFeedIsCheckedAgainAsAWhole) {
    ServeGoodFeed();
    ASSERT_TRUE(Check().problem.Ok());
    // The server says "not modified"; the copy held has expired since.
    updater.SetClock([] { return kNow.addDays(30); });
    const CheckOutcome expired = Check();
    EXPECT_EQ(expired.problem.refusal, Refusal::Expired);
    EXPECT_EQ(server.RequestsFor("/feed/feed.json").last().status, 304);
    // The copy held was changed where it is kept: its signature no longer matches.
    updater.SetClock([] { return kNow; });
    // The copy is searched for by name, so the test does not depend on how the state arranges its
    // folder. The clock has been put back just before, which rules out expiry as the reason for
    // the refusal that follows.
    QDirIterator copies(stateDir.path(), {QStringLiteral("feed.json")}, QDir::Files, QDirIterator::Subdirectories);
    ASSERT_TRUE(copies.hasNext());
    const QString copy = copies.next();
    QByteArray bytes = ReadAll(copy);
    ASSERT_TRUE(WriteFile(copy, bytes.replace("V210", "V211")));
    const CheckOutcome changed = Check();
    EXPECT_EQ(changed.problem.refusal, Refusal::SignatureMismatch);
    EXPECT_EQ(server.RequestsFor("/feed/feed.json").last().status, 304);
}

TEST_F(UpdateRig, NoKeyInstalledRefusesTheFeedBeforeAskingForIt) {
    ServeGoodFeed();
    QTemporaryDir empty;
    source.keyFolders = {empty.path()};
    const CheckOutcome outcome = Check();
    EXPECT_EQ(outcome.problem.refusal, Refusal::NoKeys);
    // This is the first check of the test, so an empty list of requests proves that the refusal
    // came before any contact with the server.
    EXPECT_TRUE(server.Requests().isEmpty());
}

TEST_F(UpdateRig, AFeedUrlsFeedIsSignedOnlyByTheKeysBesideIt) {
    // Vendor B's feed, signed by B; B's key is trusted on this PC, but in another folder than the
    // feed.url that names the feed.
    const SigningKey b(QStringLiteral("b"));
    ASSERT_TRUE(b.IsValid());
    const QByteArray bytes = ServePackage(QStringLiteral("gps-v210.dat"), MakePackage(300, 700, "V210"), &b);
    ServeFeed(FeedOf({EntryOf(bytes, QStringLiteral("gps-v210.dat"), QStringLiteral("V210"))}), &b);
    source.keyFolders = {vendor.KeysFolder()};
    EXPECT_EQ(Check().problem.refusal, Refusal::UnknownKey);
    // Nothing but the key folders changes between the two checks, so the first refusal was due to
    // where the key lies and not to the signature or the list.
    source.keyFolders = {vendor.KeysFolder(), b.KeysFolder()};
    EXPECT_TRUE(Check().problem.Ok());
}

// ---- the download's checks ----

TEST_F(UpdateRig, EveryCheckOfTheDownloadRefusesAndLeavesNothing) {
    const SigningKey other(QStringLiteral("other"));
    ASSERT_TRUE(other.IsValid());
    const QByteArray bytes = MakePackage(300, 700, "V210");
    const FeedEntry good = EntryOf(bytes, QStringLiteral("gps-v210.dat"), QStringLiteral("V210"));
    // Each case returns the entry to be listed, and the loop signs the list with that entry in it.
    // The list therefore passes its own check, faulty entry or not, and the fault can come to
    // light only in the download.
    const struct {
        const char* what;
        std::function<FeedEntry()> serve; // serves the package and returns the entry listed
        Refusal refusal;
    } cases[] = {
        {"a size larger than the file",
         [&] {
             ServePackage(good.file, bytes);
             FeedEntry e = good;
             e.size += 1;
             return e;
         },
         Refusal::SizeMismatch},
        {"a body longer than the size",
         [&] {
             ServePackage(good.file, bytes);
             FeedEntry e = good;
             // The server announces its true length here, which already exceeds the listed size.
             // The next case leaves the length out, so that the excess must be found by counting
             // the bytes as they come.
             e.size -= 10;
             return e;
         },
         Refusal::LongerThanSize},
        {"a body longer than the size, with no length said",
         [&] {
             ServePackage(good.file, bytes);
             server.Change("/feed/gps-v210.dat", [](Served& s) { s.noLength = true; });
             FeedEntry e = good;
             e.size -= 10;
             return e;
         },
         Refusal::LongerThanSize},
        {"a server that claims a shorter length and sends more",
         [&] {
             ServePackage(good.file, bytes + "trailing bytes");
             // The listed size is that of the package without the 14 trailing bytes, and the
             // server claims that length too. An HTTP client stops at the length claimed, so the
             // size fits; the listed hash covers the longer content, and only the hash shows the
             // difference.
             server.Change("/feed/gps-v210.dat", [&](Served& s) { s.claimedLength = bytes.size(); });
             FeedEntry e = good;
             e.sha256 = Sha256(bytes + "trailing bytes");
             return e;
         },
         Refusal::HashMismatch},
        {"another hash",
         [&] {
             ServePackage(good.file, bytes);
             FeedEntry e = good;
             e.sha256 = Sha256("something else");
             return e;
         },
         Refusal::HashMismatch},
        {"a package signed by an unknown key",
         [&] {
             ServePackage(good.file, bytes, &other);
             return good;
         },
         Refusal::PackageSignature},
        {"an unsigned package",
         [&] {
             ServePackage(good.file, bytes);
             // A missing signature gets the same refusal as one by an unknown key. The package's
             // own signature is required even though the signed list already vouches for its hash.
             server.Remove("/feed/gps-v210.dat.minisig");
             return good;
         },
         Refusal::PackageSignature},
        {"another version",
         [&] {
             ServePackage(good.file, bytes);
             FeedEntry e = good;
             // The file, its hash and its signature are right, but the header inside says V210.
             // The list may not announce a version other than the one the package carries.
             e.version = QStringLiteral("V211");
             return e;
         },
         Refusal::VersionMismatch},
        {"no package at all",
         [&] {
             ServePackage(good.file, QByteArray("short"));
             // Size, hash and signature are all right for these five bytes, so the checks before
             // the last one pass. What remains is that the content is too short to hold a
             // package's 20-byte header.
             FeedEntry e = EntryOf("short", good.file, QStringLiteral("V210"));
             return e;
         },
         Refusal::NotAPackage},
    };
    for (const auto& c : cases) {
        const FeedEntry listed = c.serve();
        ServeFeed(FeedOf({listed}), &vendor);
        ASSERT_TRUE(Check().problem.Ok()) << c.what;
        const DownloadOutcome outcome = Download();
        EXPECT_EQ(outcome.problem.refusal, c.refusal) << c.what << ": " << UpdateCause(outcome.problem).toStdString();
        EXPECT_FALSE(outcome.package) << c.what;
        EXPECT_FALSE(UpdateCause(outcome.problem, Language::Chinese).isEmpty()) << c.what;
        // With nothing left behind, the next case also starts from nothing and cannot resume from,
        // or find, what this one brought.
        ExpectNothingLeft(listed);
    }
}

// ---- downloads that go wrong on the way ----

TEST_F(UpdateRig, ACutDownloadGoesOnFromWhereItStopped) {
    // 64000 and 102400 bytes of content make the file more than three times as long as the 50000
    // at which the server cuts it, so a real rest is left to fetch.
    const QByteArray bytes = ServePackage(QStringLiteral("big.dat"), MakePackage(64 * 1000, 256 * 400, "V300"));
    const FeedEntry entry = EntryOf(bytes, QStringLiteral("big.dat"), QStringLiteral("V300"));
    ServeFeed(FeedOf({entry}), &vendor);
    server.Change("/feed/big.dat", [](Served& s) {
        // The connection closes after this many bytes. The count of faulty answers is set far
        // above the tries expected, so that a request Qt repeats by itself is cut as well and does
        // not quietly complete the download.
        s.cutAfter = 50000;
        s.faultyAnswers = 100;
    });
    ASSERT_TRUE(Check().problem.Ok());

    const DownloadOutcome cut = Download();
    EXPECT_EQ(cut.problem.refusal, Refusal::Unreachable) << UpdateCause(cut.problem).toStdString();
    EXPECT_TRUE(cut.problem.Transient());
    // The bytes that came stay, under the entry's hash.
    EXPECT_EQ(QFileInfo(library.PartialPath(entry.sha256)).size(), 50000);
    // A negative value turns the cut off. The tag stays the same, so the server can see that the
    // file is still the one the partial bytes came from.
    server.Change("/feed/big.dat", [](Served& s) { s.cutAfter = -1; });

    // A partial file of an entry the feed no longer offers goes; a file of the shop's own stays.
    const QString stale = library.PartialPath(QByteArray(64, 'e'));
    ASSERT_TRUE(WriteFile(stale, "old bytes"));
    ASSERT_TRUE(WriteFile(QFileInfo(stale).absolutePath() + "/notes.txt", "the shop's"));

    const DownloadOutcome resumed = Download();
    ASSERT_TRUE(resumed.problem.Ok()) << UpdateCause(resumed.problem).toStdString();
    // Files are cleared from the partial folder by their form of name: one named after a hash that
    // is not listed goes, while notes.txt beside it is left alone.
    EXPECT_FALSE(QFileInfo::exists(stale));
    EXPECT_TRUE(QFileInfo::exists(QFileInfo(stale).absolutePath() + "/notes.txt"));
    EXPECT_EQ(ReadAll(resumed.package->path), bytes);
    // Qt may send a request again by itself when its connection closes early: every one before
    // the last asked for the whole file.
    const QList<SeenRequest> asked = server.RequestsFor("/feed/big.dat");
    ASSERT_GE(asked.size(), 2);
    for (qsizetype i = 0; i + 1 < asked.size(); ++i)
        EXPECT_FALSE(asked[i].headers.contains("range"));
    // 50000 bytes are numbered 0 to 49999, so the rest begins at 50000. If-Range carries the tag
    // of the first answer: had the file changed, the server would send it whole with 200, and old
    // and new bytes would not be joined.
    EXPECT_EQ(asked.last().headers.value("range"), "bytes=50000-");
    EXPECT_EQ(asked.last().headers.value("if-range"), '"' + Sha256(bytes).left(16) + '"');
    EXPECT_EQ(asked.last().status, 206);
    EXPECT_FALSE(QFileInfo::exists(library.PartialPath(entry.sha256)));
}

TEST_F(UpdateRig, AServerThatIgnoresTheRangeMeansStartingOver) {
    const QByteArray bytes = ServePackage(QStringLiteral("big.dat"), MakePackage(64 * 1000, 256 * 400, "V300"));
    const FeedEntry entry = EntryOf(bytes, QStringLiteral("big.dat"), QStringLiteral("V300"));
    ServeFeed(FeedOf({entry}), &vendor);
    server.Change("/feed/big.dat", [](Served& s) {
        s.cutAfter = 50000;
        s.faultyAnswers = 100;
    });
    ASSERT_TRUE(Check().problem.Ok());
    ASSERT_EQ(Download().problem.refusal, Refusal::Unreachable);
    server.Change("/feed/big.dat", [](Served& s) {
        // The server now answers a range request with 200 and the whole file. The bytes held must
        // be dropped before writing; appended to them, the file would be 50000 bytes too long and
        // begin with the same piece twice.
        s.ignoreRange = true;
        s.cutAfter = -1;
    });

    const DownloadOutcome whole = Download();
    ASSERT_TRUE(whole.problem.Ok()) << UpdateCause(whole.problem).toStdString();
    EXPECT_EQ(ReadAll(whole.package->path), bytes); // not the first 50000 bytes twice
    const QList<SeenRequest> asked = server.RequestsFor("/feed/big.dat");
    ASSERT_GE(asked.size(), 2);
    EXPECT_EQ(asked.last().headers.value("range"), "bytes=50000-");
    EXPECT_EQ(asked.last().status, 200);
}

TEST_F(UpdateRig, AServerThatNeverAnswersOrStallsHoldsUpNothing) {
    const FeedEntry entry = ServeGoodFeed();
    downloader.SetTimeouts(400ms, 400ms);
    server.Change("/feed/feed.json", [](Served& s) { s.neverAnswer = true; });

    // The loop goes on turning while the check waits: a timer of 10 ms keeps firing.
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(10);
    QSignalSpy spy(&updater, &Updater::checked);
    QElapsedTimer clock;
    clock.start();
    updater.Check(source);
    // Check() has to return at once and leave the waiting to the event loop. The timeout is 400
    // ms, so a call that took less than 100 ms cannot have waited for it.
    EXPECT_LT(clock.elapsed(), 100) << "Check() waited";
    ASSERT_TRUE(spy.wait(5000));
    const CheckOutcome outcome = spy.takeFirst().at(0).value<CheckOutcome>();
    EXPECT_EQ(outcome.problem.refusal, Refusal::Unreachable);
    EXPECT_TRUE(outcome.problem.Transient());
    // A little less than 400 ms is accepted, since timers may fire slightly early. In that time
    // the 10 ms ticker could fire about 40 times; asking for more than 10 leaves room for a slow
    // machine and still proves that the loop was turning.
    EXPECT_GE(clock.elapsed(), 350);
    EXPECT_GT(ticks, 10);
    // What timed out, in the words of the cause around it.
    const QString url = source.FileUrl(QStringLiteral("feed.json")).toDisplayString();
    EXPECT_EQ(UpdateCause(outcome.problem), "the feed cannot be reached: " + url + ": no answer within 0.4 s");
    EXPECT_EQ(UpdateCause(outcome.problem, Language::Chinese),
              QString::fromUtf8("无法连接更新源（%1：0.4 秒内没有应答），请检查网络后再试").arg(url));

    // A download that stalls half-way ends by the stall timeout and keeps what came.
    server.Change("/feed/feed.json", [](Served& s) { s.neverAnswer = false; });
    ASSERT_TRUE(Check().problem.Ok());
    server.Change("/feed/gps-v210.dat", [](Served& s) { s.stallAfter = 500; });
    const DownloadOutcome stalled = Download();
    EXPECT_EQ(stalled.problem.refusal, Refusal::Unreachable);
    // Exactly the 500 bytes sent before the stall are kept, under the entry's hash, and the next
    // download can start from them.
    EXPECT_EQ(QFileInfo(library.PartialPath(entry.sha256)).size(), 500);
    ASSERT_TRUE(Download().problem.Ok());

    // Cancel stops a check at once.
    server.Change("/feed/feed.json", [](Served& s) { s.neverAnswer = true; });
    QSignalSpy cancelled(&updater, &Updater::checked);
    updater.Check(source);
    updater.Cancel();
    // No event loop runs between Cancel() and this line, so the signal must be emitted inside
    // Cancel() itself. The caller gets exactly one outcome for the check it had started.
    ASSERT_EQ(cancelled.size(), 1);
    EXPECT_EQ(cancelled.takeFirst().at(0).value<CheckOutcome>().problem.refusal, Refusal::Cancelled);
    EXPECT_FALSE(updater.Busy());
}

TEST_F(UpdateRig, ASlowServerIsFollowedByProgressWithoutHoldingUpTheCaller) {
    const QByteArray bytes = ServePackage(QStringLiteral("slow.dat"), MakePackage(64 * 100, 256 * 40, "V400"));
    const FeedEntry entry = EntryOf(bytes, QStringLiteral("slow.dat"), QStringLiteral("V400"));
    ServeFeed(FeedOf({entry}), &vendor);
    // The content is 6400 + 10240 = 16640 bytes, a little over 16 KiB, which with the header gives
    // the 17 chunks. At 20 ms each the download takes about a third of a second, long enough for
    // progress to be seen on the way.
    server.Change("/feed/slow.dat", [](Served& s) { s.chunkDelayMs = 20; }); // 17 chunks of 1 KiB
    ASSERT_TRUE(Check().problem.Ok());
    QSignalSpy progress(&updater, &Updater::progress);
    QElapsedTimer clock;
    clock.start();
    const DownloadOutcome outcome = Download();
    ASSERT_TRUE(outcome.problem.Ok()) << UpdateCause(outcome.problem).toStdString();
    EXPECT_EQ(ReadAll(outcome.package->path), bytes);
    // Far fewer than 17 steps are asked for, because several chunks may be read together on a busy
    // machine.
    EXPECT_GE(progress.size(), 5);
    for (const QList<QVariant>& step : progress)
        EXPECT_EQ(step.at(1).toLongLong(), entry.size);
}

TEST_F(UpdateRig, HttpsWithTheTestsOwnCaAndNoOtherTrust) {
    if (!QSslSocket::supportsSsl())
        GTEST_SKIP() << "no TLS backend";
    const std::optional<TlsIdentity> tls = TlsIdentity::Make();
    ASSERT_TRUE(tls) << "openssl is needed (scripts/setup.sh)";
    HttpServer https(*tls);
    ASSERT_TRUE(https.IsListening());
    const FeedEntry entry = ServeGoodFeed();
    // ServeGoodFeed() also left its files in this folder, so the HTTPS server offers the same
    // list, package and signatures. The difference between the two servers is the transport alone.
    https.PutFolder("/feed/", feedDir.path());
    source.folder = QUrl(https.Url(QStringLiteral("feed/")));

    // Without the CA the system's store does not know the certificate: refused, never ignored.
    {
        NetworkDownloader plain;
        Updater other(plain, library, state);
        other.SetClock([] { return kNow; });
        QSignalSpy spy(&other, &Updater::checked);
        other.Check(source);
        ASSERT_TRUE(spy.wait(10000));
        const CheckOutcome untrusted = spy.takeFirst().at(0).value<CheckOutcome>();
        EXPECT_EQ(untrusted.problem.refusal, Refusal::Unreachable) << UpdateCause(untrusted.problem).toStdString();
        EXPECT_TRUE(UpdateCause(untrusted.problem).contains(QStringLiteral("SSL")))
            << UpdateCause(untrusted.problem).toStdString();
        // The TLS handshake fails before any HTTP is sent, so the server has not seen a request. A
        // request here would mean that the certificate error had been passed over.
        EXPECT_TRUE(https.RequestsFor("/feed/feed.json").isEmpty());
    }

    // The CA is given to this downloader and not to the system's store, so the separate downloader
    // above was not affected by it, nor is anything else on the PC.
    downloader.AddCaCertificates({tls->ca});
    const CheckOutcome trusted = Check();
    ASSERT_TRUE(trusted.problem.Ok()) << UpdateCause(trusted.problem).toStdString();
    const DownloadOutcome downloaded = Download();
    ASSERT_TRUE(downloaded.problem.Ok()) << UpdateCause(downloaded.problem).toStdString();
    EXPECT_EQ(Sha256(ReadAll(downloaded.package->path)), entry.sha256);
}

// ---- the library ----

TEST_F(UpdateRig, TheLibraryKeepsItsNewestFiveAndNothingElseGoes) {
    const TrustedKeys keys = TrustedKeys::Load({vendor.KeysFolder()});
    ASSERT_TRUE(WriteFile(QDir(libraryDir.path()).filePath("mine.dat"), "the shop's own file"));
    QList<QString> added;
    std::optional<LibraryHold> hold;
    for (int i = 0; i < 8; ++i) {
        const QByteArray version = "V" + QByteArray::number(300 + i);
        // Size and version both change with i, so the eight packages have eight different hashes
        // and none is taken for one already there.
        const QByteArray bytes = MakePackage(64 + i, 0, version);
        // The folder lives for one turn of the loop and is then deleted, so a stored package must
        // have left it: the library needs files of its own. The signature lies beside the .part
        // file, where the check looks for it.
        QTemporaryDir download;
        const QString path = download.filePath("x.part");
        ASSERT_TRUE(WriteFile(path, bytes));
        ASSERT_TRUE(vendor.Sign(path));
        // Add() takes the package that this check hands out, so a file comes into the library by
        // way of its verification. The entry is made from the same bytes and agrees with them.
        const DownloadCheck check =
            DownloadCheck::Verify(path, EntryOf(bytes, "p.dat", QString::fromLatin1(version)), keys);
        ASSERT_TRUE(check.package) << UpdateCause(check.problem).toStdString();
        Words error;
        const auto stored = library.Add(*check.package, &error);
        ASSERT_TRUE(stored) << error.In(Language::English).toStdString();
        added << *stored;
        // Held from the second turn on. When the seventh package comes, this one is no longer
        // among the newest five and would go; the hold keeps it, as a sixth, without using up one
        // of the five places.
        if (i == 1)
            hold.emplace(*stored); // the package chosen in a window
    }
    // Prune() has not been called yet, so adding did the pruning: package 0 went when 5 came, and
    // 2 went when 7 came.
    const QList<LibraryPackage> kept = library.Packages();
    QStringList paths;
    for (const LibraryPackage& p : kept)
        paths << p.path;
    // Newest first: the last five added, and the held one.
    EXPECT_EQ(paths, (QStringList{added[7], added[6], added[5], added[4], added[3], added[1]}));
    EXPECT_FALSE(QFileInfo::exists(added[0]));
    EXPECT_FALSE(QFileInfo::exists(added[2]));
    EXPECT_FALSE(QFileInfo::exists(added[2] + ".minisig"));
    EXPECT_TRUE(QFileInfo::exists(QDir(libraryDir.path()).filePath("mine.dat")));

    // Let go, it goes at the next pruning.
    hold.reset();
    // Releasing the hold deletes nothing by itself. The call makes the library count again, and
    // the package, now the sixth newest, goes.
    library.Prune();
    EXPECT_FALSE(QFileInfo::exists(added[1]));
    EXPECT_EQ(library.Packages().size(), kKeptPackages);

    // The newest that still verifies: a package changed in the folder is passed over.
    EXPECT_EQ(library.Latest(keys)->path, added[7]);
    ASSERT_TRUE(WriteFile(added[7], MakePackage(64, 0, "V999")));
    Problem problem;
    EXPECT_EQ(library.Latest(keys, &problem)->path, added[6]);
    // No key is known here, so the older packages fail on their signatures. The problem reported
    // is still that of the newest one, whose content was changed above, because that is the
    // package the user expects to get.
    EXPECT_EQ(library.Latest(TrustedKeys::Load({}), &problem), std::nullopt);
    EXPECT_EQ(problem.refusal, Refusal::HashMismatch); // of the newest
    // A folder that does not exist counts as an empty library and not as an error of its own.
    EXPECT_EQ(PackageLibrary(QDir(libraryDir.path()).filePath("none")).Latest(keys, &problem), std::nullopt);
    EXPECT_EQ(problem.refusal, Refusal::LibraryEmpty);
}

// ---- the vendor's side ----

TEST(Vendor, PackMarksALeftOutImageAbsent) {
    const QByteArray program = Pattern(100, 1), gps = Pattern(300, 2);
    const auto both = PackPackage(QStringLiteral("V210"), program, gps);
    ASSERT_TRUE(both);
    // The header is 20 bytes, then comes the program and then the GPS data. The two patterns
    // differ, so swapped parts would not compare equal.
    EXPECT_EQ(*both, MakePackage(100, 300, "V210").left(20) + program + gps);
    const auto gpsOnly = PackPackage(QStringLiteral("V21"), std::nullopt, gps);
    ASSERT_TRUE(gpsOnly);
    const PackageHeader header = ParseHeader(reinterpret_cast<const std::uint8_t*>(gpsOnly->constData()));
    // A part left out is marked by a special offset and a length of 0. The GPS data then follows
    // the header directly, at 20, where with a program of 100 bytes it would begin at 120.
    EXPECT_EQ(header.programOffset, kAbsentOffset);
    EXPECT_EQ(header.programLength, 0u);
    EXPECT_EQ(header.gpsOffset, 20u);
    EXPECT_EQ(header.gpsLength, 300u);
    // The field holds four characters and V21 has three; the text comes back without what fills
    // the last place. V2100, with five, does not fit and is refused below instead of being cut.
    EXPECT_EQ(VersionText(header.version.data(), 4), "V21");
    Words problem;
    EXPECT_FALSE(PackPackage(QStringLiteral("V2100"), program, gps, &problem));
    EXPECT_FALSE(problem.IsEmpty());
    EXPECT_FALSE(PackPackage(QString(), program, gps));
}

TEST(Vendor, PublishPutsThePackageFirstAndCountsTheSequence) {
    QTemporaryDir folder, elsewhere;
    const QString first = elsewhere.filePath("gps-v200.dat"), second = elsewhere.filePath("gps-v210.dat");
    ASSERT_TRUE(WriteFile(first, MakePackage(64, 256, "V200")));
    ASSERT_TRUE(WriteFile(second, MakePackage(128, 256, "V210")));
    // Publish() copies the signature without judging it, so any text will do, and the same text is
    // looked for at the target.
    ASSERT_TRUE(WriteFile(second + ".minisig", "a signature"));
    PublishOptions options;
    options.now = kNow;
    const PublishResult one = Publish(folder.path(), first, options);
    ASSERT_TRUE(one.error.IsEmpty()) << one.error.In(Language::English).toStdString();
    EXPECT_EQ(one.feed.sequence, 1);
    EXPECT_EQ(one.feed.expires, kNow.addDays(kDefaultExpiresDays));
    EXPECT_FALSE(one.packageSigned);
    // Stands for the signature the vendor made for list number 1. The next publishing rewrites the
    // list, so this file must go, or it would lie beside a text it does not sign.
    ASSERT_TRUE(WriteFile(one.feedPath + ".minisig", "the old list's signature"));

    options.notes = QStringLiteral("新增测速点");
    options.date = QDate(2026, 12, 20);
    options.expiresDays = 10;
    const PublishResult two = Publish(folder.path(), second, options);
    ASSERT_TRUE(two.error.IsEmpty()) << two.error.In(Language::English).toStdString();
    EXPECT_TRUE(two.packageSigned); // its signature came along
    const FeedParse written = ParseFeed(ReadAll(two.feedPath));
    ASSERT_TRUE(written.feed);
    const Feed& feed = *written.feed;
    // No number was given, so it is taken from the list already in the folder: 1 + 1 = 2. Shops
    // that have seen a list refuse a lower number from the same key, so it must not fall back.
    EXPECT_EQ(feed.sequence, 2);
    EXPECT_EQ(feed.expires, kNow.addDays(10));
    ASSERT_EQ(feed.packages.size(), 2);
    EXPECT_EQ(feed.packages[0].file, QStringLiteral("gps-v210.dat"));
    EXPECT_EQ(feed.packages[0].version, QStringLiteral("V210"));
    // The version fills a field of fixed width in the header, so the size is the same whichever
    // version is given.
    EXPECT_EQ(feed.packages[0].size, MakePackage(128, 256).size());
    EXPECT_EQ(feed.packages[0].sha256, Sha256(MakePackage(128, 256, "V210")));
    EXPECT_EQ(feed.packages[0].date, QStringLiteral("2026-12-20"));
    EXPECT_EQ(feed.packages[0].notes, QStringLiteral("新增测速点"));
    EXPECT_EQ(feed.packages[1].file, QStringLiteral("gps-v200.dat"));
    EXPECT_EQ(ReadAll(folder.filePath("gps-v210.dat.minisig")), "a signature");
    EXPECT_FALSE(QFileInfo::exists(two.feedPath + ".minisig")); // no longer the list's

    // Published again: the same file is listed once, first; --sequence sets the number.
    options.sequence = 7;
    // The package named here already lies in the feed folder, so source and target are the same
    // file. The sequence is 7 because the options set it, not 3 as counting on would give.
    const PublishResult three = Publish(folder.path(), folder.filePath("gps-v200.dat"), options);
    ASSERT_TRUE(three.error.IsEmpty()) << three.error.In(Language::English).toStdString();
    EXPECT_EQ(three.feed.sequence, 7);
    ASSERT_EQ(three.feed.packages.size(), 2);
    EXPECT_EQ(three.feed.packages[0].file, QStringLiteral("gps-v200.dat"));

    // One day above the longest expiry a shop accepts. Refusing it here spares the vendor a list
    // that each shop would turn down.
    options.expiresDays = 91;
    EXPECT_FALSE(Publish(folder.path(), first, options).error.IsEmpty());
    // Back within the limit, so that the expiry is not what refuses the next call. CON.dat is a
    // device name on Windows and fails the same rule of names that a shop applies to the list.
    options.expiresDays = 30;
    ASSERT_TRUE(WriteFile(elsewhere.filePath("CON.dat"), MakePackage(64, 0)));
    EXPECT_FALSE(Publish(folder.path(), elsewhere.filePath("CON.dat"), options).error.IsEmpty());
}

// ---- the seam's fake, for what is built on it ----

TEST(FakeSeam, TheUpdaterOverTheFakeDownloader) {
    const SigningKey vendor;
    ASSERT_TRUE(vendor.IsValid());
    QTemporaryDir dir, lib, st;
    const QByteArray bytes = MakePackage(300, 700, "V210");
    ASSERT_TRUE(WriteFile(dir.filePath("p.dat"), bytes));
    ASSERT_TRUE(vendor.Sign(dir.filePath("p.dat")));
    ASSERT_TRUE(WriteFile(dir.filePath("feed.json"), FeedJson(FeedOf({EntryOf(bytes, "p.dat", "V210")}))));
    ASSERT_TRUE(vendor.Sign(dir.filePath("feed.json")));
    FakeDownloader fake;
    const QUrl base(QStringLiteral("https://vendor.example/feed/"));
    // The files carry real signatures, so the updater's checks run in full; only the transport is
    // replaced. One tag serves for all four, since none of them changes during the test.
    for (const char* name : {"feed.json", "feed.json.minisig", "p.dat", "p.dat.minisig"})
        fake.Put(base.resolved(QUrl(QString::fromLatin1(name))), {ReadAll(dir.filePath(name)), "\"e\""});
    // The first download ends after 100 bytes and the second goes on from there, as the offset of
    // the last but one request shows further down.
    fake.Find(base.resolved(QUrl("p.dat")))->cutAfter = 100;
    fake.Find(base.resolved(QUrl("p.dat")))->claimedTotal = 1; // a lie the bar never shows
    PackageLibrary library(lib.path());
    UpdateState state(st.path());
    Updater updater(fake, library, state);
    updater.SetClock([] { return kNow; });
    FeedSource source;
    source.folder = base;
    source.keyFolders = {vendor.KeysFolder()};

    QSignalSpy checked(&updater, &Updater::checked);
    QSignalSpy downloaded(&updater, &Updater::downloaded);
    QSignalSpy progress(&updater, &Updater::progress);
    updater.Check(source);
    // This waits without first looking at the count, so it relies on the outcome being emitted
    // after Check() has returned. A fake that answered inside the call would make this wait run
    // out.
    ASSERT_TRUE(checked.wait(5000));
    ASSERT_TRUE(checked.takeFirst().at(0).value<CheckOutcome>().problem.Ok());
    updater.Download();
    ASSERT_TRUE(downloaded.wait(5000));
    EXPECT_EQ(downloaded.takeFirst().at(0).value<DownloadOutcome>().problem.refusal, Refusal::Unreachable);
    updater.Download();
    ASSERT_TRUE(downloaded.wait(5000));
    const DownloadOutcome outcome = downloaded.takeFirst().at(0).value<DownloadOutcome>();
    ASSERT_TRUE(outcome.problem.Ok()) << UpdateCause(outcome.problem).toStdString();
    EXPECT_EQ(ReadAll(outcome.package->path), bytes);
    // The signature is fetched after the package, so it is the last request and the resumed
    // package request comes just before it.
    EXPECT_EQ(fake.requests.last().url, base.resolved(QUrl("p.dat.minisig")));
    EXPECT_EQ(fake.requests[fake.requests.size() - 2].offset, 100);
    ASSERT_FALSE(progress.isEmpty());
    for (const QList<QVariant>& step : progress)
        EXPECT_EQ(step.at(1).toLongLong(), bytes.size()); // the size the signed list gives

    // A stalled feed: the caller hears nothing until it cancels.
    fake.Find(base.resolved(QUrl("feed.json")))->stall = true;
    updater.Check(source);
    // 300 ms pass without a signal, because the fake has no timeout of its own. The single outcome
    // counted below therefore comes from Cancel().
    EXPECT_FALSE(checked.wait(300));
    updater.Cancel();
    ASSERT_EQ(checked.size(), 1);
}
