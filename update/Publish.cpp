// SPDX-License-Identifier: Apache-2.0
#include "update/Publish.h"

#include "package/Package.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringEncoder>

namespace waypatch::update {

namespace {

// Builds a package from raw images and lists a package in a feed folder. PackPackage works in
// memory alone: it turns the version into bytes, checks sizes, then writes the header and the
// images behind it. Publish works on disk in a fixed order: options and paths, the earlier list,
// the copy into the folder, the facts read from that copy, and last the new list. A failure before
// that last step leaves the earlier list as it was, though the package may already have been
// copied in.
void PutBigEndian32(QByteArray& bytes, int at, std::uint32_t value) {
    bytes[at] = char(value >> 24);
    bytes[at + 1] = char(value >> 16);
    bytes[at + 2] = char(value >> 8);
    bytes[at + 3] = char(value);
}

// QFile::copy refuses to write over an existing file, so the target goes first; when the copy then
// fails, the earlier target is already gone. `error` is written without a null check and must
// point to something.
bool CopyFile(const QString& from, const QString& to, Words* error) {
    QFile::remove(to);
    QFile source(from);
    if (!source.copy(to)) {
        *error = SayInCommand(QT_TRANSLATE_NOOP("WaypatchCli", "%1 cannot be copied to %2: %3"),
                              QDir::toNativeSeparators(from), QDir::toNativeSeparators(to), source.errorString());
        return false;
    }
    return true;
}

} // namespace

// Each refusal goes through `fail`, which fills `problem` only when the caller gave one. The sizes
// are checked before the header is built, so the casts to 32 bits further down cannot cut a value
// short.
std::optional<QByteArray> PackPackage(const QString& version, const std::optional<QByteArray>& program,
                                      const std::optional<QByteArray>& gps, Words* problem) {
    auto fail = [&](const Words& why) -> std::optional<QByteArray> {
        if (problem)
            *problem = why;
        return std::nullopt;
    };
    // Version texts are shown as GBK; plain ASCII is the same in it.
    QByteArray raw;
    // An empty version counts as ASCII here and is refused by the length check below.
    bool ascii =
        std::all_of(version.begin(), version.end(), [](QChar c) { return c.unicode() >= 0x20 && c.unicode() < 0x7F; });
    if (ascii) {
        raw = version.toLatin1();
    } else {
        QStringEncoder gbk("GBK");
        if (!gbk.isValid())
            return fail(
                SayInCommand(QT_TRANSLATE_NOOP("WaypatchCli",
                                               "the version %1 is not plain ASCII, and this system has no GBK encoder"),
                             version));
        raw = gbk.encode(version);
        if (gbk.hasError())
            return fail(
                SayInCommand(QT_TRANSLATE_NOOP("WaypatchCli", "the version %1 cannot be written in GBK"), version));
    }
    // The limit counts encoded bytes, not characters: V210 fills the field, and so do two Chinese
    // characters at two bytes each in GBK. A zero byte is refused because zeros pad a shorter
    // version.
    if (raw.isEmpty() || raw.size() > 4 || raw.contains('\0'))
        return fail(SayInCommand(
            QT_TRANSLATE_NOOP("WaypatchCli", "the version must be 1 to 4 bytes (such as V210), not %1"), version));
    for (const auto* image : {&program, &gps})
        if (*image && (*image)->size() >= qint64(1) << 31)
            return fail(SayInCommand(
                QT_TRANSLATE_NOOP("WaypatchCli", "an image of 2 GiB or more cannot be described by the header")));
    const qint64 programSize = program ? program->size() : 0;
    const qint64 gpsSize = gps ? gps->size() : 0;
    // Summed in 64 bits, since two images that each pass the check above can still be too long
    // together: 1.5 GiB twice makes 3 GiB.
    if (kHeaderSize + programSize + gpsSize >= qint64(1) << 31)
        return fail(SayInCommand(QT_TRANSLATE_NOOP("WaypatchCli", "the two images together reach past 2 GiB")));

    // Starting from zeros pads a short version by itself: V21 leaves the fourth byte 0.
    QByteArray bytes(kHeaderSize, '\0');
    for (int i = 0; i < raw.size(); ++i)
        bytes[i] = raw[i];
    // A section left out: offset all ones, length 0. An empty image given counts as left out too,
    // since a present section of no bytes would still send one block.
    const bool hasProgram = program && !program->isEmpty();
    const bool hasGps = gps && !gps->isEmpty();
    // With the 20-byte header, a program of 1000 bytes gets offset 20 and the GPS image 1020;
    // without a program the GPS image gets 20.
    PutBigEndian32(bytes, 4, hasProgram ? std::uint32_t(kHeaderSize) : kAbsentOffset);
    PutBigEndian32(bytes, 8, hasGps ? std::uint32_t(kHeaderSize + (hasProgram ? programSize : 0)) : kAbsentOffset);
    PutBigEndian32(bytes, 12, hasProgram ? std::uint32_t(programSize) : 0);
    PutBigEndian32(bytes, 16, hasGps ? std::uint32_t(gpsSize) : 0);
    // The images must follow in this order, program first, because the offsets above were computed
    // for it.
    if (hasProgram)
        bytes += *program;
    if (hasGps)
        bytes += *gps;
    return bytes;
}

PublishResult Publish(const QString& folder, const QString& package, const PublishOptions& options) {
    PublishResult result;
    const QDir dir(folder);
    result.feedPath = dir.filePath(QLatin1String(kFeedFile));
    // Tested before the folder is touched, so a bad value changes nothing on disk.
    if (options.expiresDays < 1 || options.expiresDays > kMaxExpiresDays) {
        result.error = SayInCommand(QT_TRANSLATE_NOOP("WaypatchCli", "--expires-days must be 1 to %1, not %2"),
                                    kMaxExpiresDays, options.expiresDays);
        return result;
    }
    if (!dir.exists()) {
        result.error =
            SayInCommand(QT_TRANSLATE_NOOP("WaypatchCli", "%1: no such folder"), QDir::toNativeSeparators(folder));
        return result;
    }
    const QFileInfo given(package);
    if (!given.isFile()) {
        result.error =
            SayInCommand(QT_TRANSLATE_NOOP("WaypatchCli", "%1: no such file"), QDir::toNativeSeparators(package));
        return result;
    }
    const QString name = given.fileName();
    if (!IsSafeFileName(name)) {
        result.error = SayInCommand(
            QT_TRANSLATE_NOOP("WaypatchCli",
                              "%1: a feed's file needs a plain name (no colon, no reserved name, no trailing dot)"),
            name);
        return result;
    }
    // The earlier list, which must be one this tool reads: a damaged one is not silently replaced.
    Feed feed;
    // Stays 0 when the folder has no list yet, which gives the first one sequence 1.
    qint64 last = 0;
    if (QFileInfo::exists(result.feedPath)) {
        // Closed again before the new list replaces it: Windows does not replace a file held open.
        QFile old(result.feedPath);
        if (!old.open(QIODevice::ReadOnly)) {
            result.error = Words::Plain(
                QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(result.feedPath), old.errorString()));
            return result;
        }
        // One byte past the limit is enough to show that a list is too long, without reading all
        // of it into memory.
        const FeedParse parse = ParseFeed(old.read(kMaxFeedBytes + 1));
        old.close();
        if (!parse.feed) {
            result.error = SayInCommand(QT_TRANSLATE_NOOP("WaypatchCli", "%1 cannot be read: %2"),
                                        QDir::toNativeSeparators(result.feedPath), parse.detail);
            return result;
        }
        feed = *parse.feed;
        last = feed.sequence;
    }

    // The package in the folder, with its signature when it has one.
    const QString inFolder = dir.absoluteFilePath(name);
    // A package already in the folder must skip the copy: CopyFile removes its target first, which
    // here would be the source itself. Its signature is then left alone too.
    if (QFileInfo(inFolder) != given) {
        if (!CopyFile(given.absoluteFilePath(), inFolder, &result.error))
            return result;
        const QString signature = given.absoluteFilePath() + QLatin1String(kSignatureSuffix);
        // Removed even when the new package brings no signature; otherwise the one of an earlier
        // file of this name would stay beside different bytes.
        QFile::remove(inFolder + QLatin1String(kSignatureSuffix));
        if (QFileInfo::exists(signature) &&
            !CopyFile(signature, inFolder + QLatin1String(kSignatureSuffix), &result.error))
            return result;
    }
    result.packagePath = inFolder;
    result.packageSigned = QFileInfo::exists(inFolder + QLatin1String(kSignatureSuffix));

    // From here on the file in the folder is read, not the one given, so the entry describes the
    // bytes that the feed will offer.
    PackageInfo info = ReadPackageInfo(inFolder);
    if (info.error != PackageError::None) {
        result.error = SayInCommand(QT_TRANSLATE_NOOP("WaypatchCli", "%1 is no package this tool can send"),
                                    QDir::toNativeSeparators(inFolder));
        return result;
    }
    QFile file(inFolder);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file)) {
        result.error =
            Words::Plain(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(inFolder), file.errorString()));
        return result;
    }
    FeedEntry entry;
    // Taken from the header's four version bytes, so the file's name has no say in the version
    // listed.
    entry.version = DecodeGbk(VersionText(info.header.version.data(), 4));
    entry.file = name;
    entry.size = file.size();
    file.close();
    entry.sha256 = hash.result().toHex();
    // One reading of the clock serves both the entry's date and the list's issue time, so the two
    // cannot fall on different sides of midnight.
    const QDateTime now = options.now.isValid() ? options.now.toUTC() : QDateTime::currentDateTimeUtc();
    entry.date = (options.date.isValid() ? options.date : now.date()).toString(Qt::ISODate);
    entry.notes = options.notes;
    if (entry.size > kMaxPackageSize) {
        result.error = SayInCommand(QT_TRANSLATE_NOOP("WaypatchCli", "%1 is larger than a feed may list"),
                                    QDir::toNativeSeparators(inFolder));
        return result;
    }

    // The file of this name now has the new bytes, so an earlier entry's size and SHA-256 would no
    // longer fit it.
    feed.packages.erase(
        std::remove_if(feed.packages.begin(), feed.packages.end(), [&](const FeedEntry& e) { return e.file == name; }),
        feed.packages.end());
    feed.packages.prepend(entry);
    feed.format = kFeedFormat;
    // After a list with sequence 7 the next gets 8. A sequence from the options is used as it
    // stands, without comparing it to `last`.
    feed.sequence = options.sequence ? *options.sequence : last + 1;
    // Whole seconds: the time written is the time read back.
    feed.issued = now.addMSecs(-now.time().msec());
    feed.expires = feed.issued.addDays(options.expiresDays);

    QSaveFile out(result.feedPath);
    const QByteArray json = FeedJson(feed);
    // QSaveFile writes to a temporary file and puts it in place on commit, so a failed or short
    // write leaves the earlier feed.json whole.
    if (!out.open(QIODevice::WriteOnly) || out.write(json) != json.size() || !out.commit()) {
        result.error =
            Words::Plain(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(result.feedPath), out.errorString()));
        return result;
    }
    // The old signature is of the old list: no client would take it with this one.
    QFile::remove(result.feedPath + QLatin1String(kSignatureSuffix));
    // Set only on success; after an early return `feed` is still empty, so `error` has to be
    // looked at first.
    result.feed = feed;
    return result;
}

} // namespace waypatch::update
