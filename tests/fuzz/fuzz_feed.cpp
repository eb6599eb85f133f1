// SPDX-License-Identifier: Apache-2.0
// Any text as feed.json: the reader may not crash; a list it reads has only plain file names,
// whole sizes in range and 64-digit hashes, and reads back the same once written out; and no text
// but the one signed passes the signature made over it.

#include "FuzzSupport.h"
#include "update/Feed.h"
#include "update/Verify.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace waypatch;
using namespace waypatch::update;

namespace {

// A feed signed with a throwaway key (minisign -G -W; the secret key was deleted).
constexpr char kSeedFeed[] =
    R"({"format": 1, "sequence": 42, "issued": "2026-12-20T08:00:00Z", "expires": "2027-01-19T08:00:00Z", )"
    R"("packages": [{"version": "V210", "file": "gps-v210.dat", "size": 123456, "sha256": )"
    R"("5d41402abc4b2a76b9719d911017c592aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "date": "2026-12-20", "notes": "seed"}]})";
constexpr char kSeedKey[] = "untrusted comment: minisign public key DA7400DA19E70A15\n"
                            "RWQVCucZ2gB02tjkpzKOInyVRimp64ivYIaTi0uTUwlUuXSfkaI2jzPV\n";
constexpr char kSeedSignature[] =
    "untrusted comment: signature from minisign secret key\n"
    "RUQVCucZ2gB02pD12o0UoN26xPJ9Rg8q7cgoMcc2EI5z5tb+7Qv0Qksg5308hYjG2zS59pIeWNPDQPUdpcnSNWb+4jAeARGJegA=\n"
    "trusted comment: feed sequence 42\n"
    "tRC+eR+2Uiw3/lhJvFYVwP5ly4dcdEeMzO8VQ28peH6BDhcO60KHu/D3RaBOm37/pQBcb0gtXDxUTvecZ4ypAg==\n";

const TrustedKeys& SeedKeys() {
    static QTemporaryDir dir;
    static const TrustedKeys keys = [] {
        QFile file(QDir(dir.path()).filePath(QStringLiteral("seed.pub")));
        FUZZ_CHECK(file.open(QIODevice::WriteOnly) && file.write(kSeedKey) > 0);
        file.close();
        return TrustedKeys::Load({dir.path()});
    }();
    return keys;
}

const QDateTime kNow = QDateTime(QDate(2027, 1, 1), QTime(0, 0), Qt::UTC);

bool IsLowerHex(const QByteArray& text) {
    return text.size() == 64 && std::all_of(text.begin(), text.end(),
                                            [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const FeedParse parse = ParseFeed(input);
    FUZZ_CHECK(parse.feed.has_value() == (parse.fault == FeedFault::None));
    if (parse.feed) {
        const Feed& feed = *parse.feed;
        FUZZ_CHECK(feed.format == kFeedFormat && feed.sequence >= 0 && feed.issued.isValid() && feed.expires.isValid());
        for (const FeedEntry& entry : feed.packages) {
            FUZZ_CHECK(IsSafeFileName(entry.file));
            FUZZ_CHECK(!entry.file.contains(QLatin1Char('/')) && !entry.file.contains(QLatin1Char('\\')) &&
                       entry.file != QLatin1String(".."));
            FUZZ_CHECK(entry.size >= 1 && entry.size <= kMaxPackageSize);
            FUZZ_CHECK(IsLowerHex(entry.sha256));
        }
        const FeedParse again = ParseFeed(FeedJson(feed));
        FUZZ_CHECK(again.feed);
        FUZZ_CHECK(again.feed->sequence == feed.sequence && again.feed->packages.size() == feed.packages.size());
        FUZZ_CHECK(FeedTime(again.feed->expires) == FeedTime(feed.expires));
        for (qsizetype i = 0; i < feed.packages.size(); ++i) {
            const FeedEntry &a = feed.packages[i], &b = again.feed->packages[i];
            FUZZ_CHECK(a.version == b.version && a.file == b.file && a.size == b.size && a.sha256 == b.sha256 &&
                       a.date == b.date && a.notes == b.notes);
        }
    }
    // The signature is over one text only.
    const FeedCheck check = FeedCheck::Verify(input, kSeedSignature, SeedKeys(), {}, kNow);
    FUZZ_CHECK(check.feed.has_value() == check.problem.Ok());
    if (check.feed)
        FUZZ_CHECK(input == QByteArray(kSeedFeed));
    return 0;
}
