// SPDX-License-Identifier: Apache-2.0
#include "cli/UpdateCommand.h"

#include "cli/CliTexts.h"
#include "cli/JsonEvents.h"
#include "cli/Output.h"
#include "station/Interrupt.h"
#include "update/Publish.h"
#include "update/UpdateCauses.h"
#include "update/Updater.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

#include <memory>

namespace waypatch {

namespace {

using namespace update;

constexpr int kBarWidth = 30;

QString Native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// Offline or a server down may pass; anything else is a refusal of what was served.
int ExitStatus(const Problem& problem) {
    if (problem.Ok())
        return kExitOk;
    return problem.Transient() ? kExitRunFailed : kExitUnusable;
}

QJsonObject EntryJson(const FeedEntry& entry) {
    QJsonObject object;
    object.insert(QLatin1String("version"), entry.version);
    object.insert(QLatin1String("file"), entry.file);
    object.insert(QLatin1String("size"), double(entry.size));
    object.insert(QLatin1String("sha256"), QString::fromLatin1(entry.sha256));
    object.insert(QLatin1String("date"), entry.date);
    object.insert(QLatin1String("notes"), entry.notes);
    return object;
}

// Why the update stopped, in the command's language. The windows' words for a feed not set point
// to their 更新设置; a person at the command needs its own ways.
QString Cause(const Problem& problem) {
    if (problem.refusal == Refusal::NoFeed && CauseLanguage() != Language::English)
        return CommandTexts::tr("no feed is set: give --feed, set WAYPATCH_FEED, or install the vendor's feed.url");
    return UpdateCause(problem, CauseLanguage());
}

class UpdatePrinter {
public:
    explicit UpdatePrinter(bool json)
        : m_human(json ? stderr : stdout), m_bar(!json && IsTerminal(stderr) ? stderr : nullptr) {
        if (json)
            m_json = std::make_unique<JsonLines>(stdout);
    }

    void Feed(const FeedSource& source, const CheckOutcome& outcome) {
        const VerifiedFeed& feed = *outcome.feed;
        const FeedEntry& entry = feed.Current();
        PrintLine(m_human, CommandTexts::tr("feed: %1 (signed by %2, sequence %3, until %4%5)")
                               .arg(source.Shown(), feed.KeyName())
                               .arg(feed.Contents().sequence)
                               .arg(FeedTime(feed.Contents().expires),
                                    outcome.unchanged ? CommandTexts::tr(", unchanged") : QString()));
        PrintLine(m_human,
                  CommandTexts::tr("current: %1%2, %3, %4 bytes, SHA-256 %5")
                      .arg(entry.version, entry.date.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(entry.date),
                           entry.file)
                      .arg(entry.size)
                      .arg(QString::fromLatin1(entry.sha256)));
        if (!entry.notes.isEmpty())
            PrintLine(m_human, CommandTexts::tr("notes: %1").arg(entry.notes));
        PrintLine(m_human,
                  outcome.inLibrary ? CommandTexts::tr("library: has it") : CommandTexts::tr("library: lacks it"));
        if (m_json) {
            QJsonObject object;
            object.insert(QLatin1String("feed"), source.Shown());
            object.insert(QLatin1String("key"), feed.KeyName());
            object.insert(QLatin1String("key_id"), QString::fromLatin1(feed.KeyId()));
            object.insert(QLatin1String("sequence"), double(feed.Contents().sequence));
            object.insert(QLatin1String("expires"), FeedTime(feed.Contents().expires));
            object.insert(QLatin1String("unchanged"), outcome.unchanged);
            object.insert(QLatin1String("current"), EntryJson(entry));
            object.insert(QLatin1String("in_library"), outcome.inLibrary.has_value());
            if (outcome.inLibrary)
                object.insert(QLatin1String("path"), Native(outcome.inLibrary->path));
            m_json->Write(QStringLiteral("feed"), object);
        }
    }

    void Progress(qint64 held, qint64 total) {
        if (!m_bar || total <= 0)
            return;
        const int filled = int(std::min<qint64>(kBarWidth, held * kBarWidth / total));
        const QString line = QStringLiteral("\r[%1%2] %3 / %4")
                                 .arg(QString(filled, QLatin1Char('#')), QString(kBarWidth - filled, QLatin1Char('-')),
                                      SizeText(double(held)), SizeText(double(total)));
        const QByteArray bytes = line.toUtf8();
        std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), m_bar);
        std::fflush(m_bar);
        m_barShown = true;
    }

    void Downloaded(const DownloadOutcome& outcome) {
        EndBar();
        if (m_json) {
            QJsonObject object;
            object.insert(QLatin1String("path"), Native(outcome.package->path));
            object.insert(QLatin1String("downloaded"), !outcome.alreadyHad);
            m_json->Write(QStringLiteral("downloaded"), object);
        }
        if (!outcome.alreadyHad)
            PrintLine(stderr, CommandTexts::tr("downloaded and verified: %1").arg(outcome.package->version));
    }

    void Refused(const Problem& problem) {
        EndBar();
        PrintLine(stderr, problem.Transient() ? CommandTexts::tr("waypatch-cli: update failed")
                                              : CommandTexts::tr("waypatch-cli: update refused"));
        PrintLine(stderr, CommandTexts::tr("cause: %1").arg(Cause(problem)));
        if (m_json) {
            QJsonObject object;
            object.insert(QLatin1String("error"), RefusalName(problem.refusal));
            object.insert(QLatin1String("cause"), UpdateCause(problem));
            object.insert(QLatin1String("transient"), problem.Transient());
            m_json->Write(QStringLiteral("refused"), object);
        }
    }

    // The package's path, last, on standard output: what a script takes.
    void Path(const QString& path) {
        if (!m_json)
            PrintLine(stdout, Native(path));
    }

private:
    void EndBar() {
        if (m_barShown)
            std::fputs("\n", m_bar);
        m_barShown = false;
    }

    std::FILE* m_human;
    std::FILE* m_bar;
    bool m_barShown = false;
    std::unique_ptr<JsonLines> m_json;
};

bool ReadImage(const QString& path, QByteArray& bytes, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("%1: %2").arg(Native(path), file.errorString());
        return false;
    }
    if (file.size() >= qint64(1) << 31) {
        *error = CommandTexts::tr("%1: 2 GiB or more, more than a section can hold").arg(Native(path));
        return false;
    }
    bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        *error = QStringLiteral("%1: %2").arg(Native(path), file.errorString());
        return false;
    }
    return true;
}

// minisign signs; the password is asked on the terminal by minisign itself.
bool Minisign(const QString& secretKey, const QString& file, const QString& comment) {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("minisign"));
    if (program.isEmpty()) {
        PrintLine(stderr, CommandTexts::tr("waypatch-cli: minisign is not installed (Debian: apt install minisign)"));
        return false;
    }
    QProcess minisign;
    minisign.setProgram(program);
    minisign.setArguments({QStringLiteral("-S"), QStringLiteral("-s"), secretKey, QStringLiteral("-m"), file,
                           QStringLiteral("-t"), comment});
    minisign.setProcessChannelMode(QProcess::ForwardedChannels);
    minisign.setInputChannelMode(QProcess::ForwardedInputChannel);
    minisign.start();
    if (!minisign.waitForFinished(-1) || minisign.exitStatus() != QProcess::NormalExit || minisign.exitCode() != 0) {
        PrintLine(stderr, CommandTexts::tr("waypatch-cli: minisign could not sign %1").arg(Native(file)));
        return false;
    }
    return true;
}

} // namespace

int RunUpdateCommand(const CommandLine& line) {
    UpdatePrinter printer(line.json);
    UpdateState state;
    const FeedLookup lookup = FindFeed(line.feed, state.FeedSetting());
    if (!lookup.source) {
        Problem problem;
        problem.refusal = lookup.problem.IsEmpty() ? Refusal::NoFeed : Refusal::BadAddress;
        problem.detail = lookup.problem;
        printer.Refused(problem);
        return kExitUnusable;
    }
    const FeedSource source = *lookup.source;
    NetworkDownloader downloader;
    PackageLibrary library;
    Updater updater(downloader, library, state);

    int status = kExitOk;
    int interruptedBy = 0;
    InterruptWatch interrupt;
    interrupt.onSignal = [&](int signal) {
        interruptedBy = signal;
        updater.Cancel();
    };
    auto end = [&](int code) {
        status = code;
        QCoreApplication::exit(0);
    };
    QObject::connect(&updater, &Updater::checked, [&](const CheckOutcome& outcome) {
        if (!outcome.problem.Ok()) {
            printer.Refused(outcome.problem);
            return end(ExitStatus(outcome.problem));
        }
        printer.Feed(source, outcome);
        if (outcome.inLibrary) {
            printer.Path(outcome.inLibrary->path);
            return end(kExitOk);
        }
        if (line.check)
            return end(kExitOk);
        updater.Download();
    });
    QObject::connect(&updater, &Updater::progress, [&](qint64 held, qint64 total) { printer.Progress(held, total); });
    QObject::connect(&updater, &Updater::downloaded, [&](const DownloadOutcome& outcome) {
        if (!outcome.problem.Ok()) {
            printer.Refused(outcome.problem);
            return end(ExitStatus(outcome.problem));
        }
        printer.Downloaded(outcome);
        printer.Path(outcome.package->path);
        end(kExitOk);
    });
    updater.Check(source);
    QCoreApplication::exec();
    return interruptedBy ? InterruptWatch::ExitStatus(interruptedBy) : status;
}

int RunPackCommand(const CommandLine& line) {
    QString error;
    std::optional<QByteArray> program;
    std::optional<QByteArray> gps;
    for (const auto& [path, image] : {std::pair{&line.program, &program}, std::pair{&line.gps, &gps}}) {
        if (path->isEmpty())
            continue;
        QByteArray bytes;
        if (!ReadImage(*path, bytes, &error)) {
            PrintLine(stderr, CommandTexts::tr("waypatch-cli: %1").arg(error));
            return kExitUnusable;
        }
        *image = bytes;
    }
    Words problem;
    const std::optional<QByteArray> package = PackPackage(line.packVersion, program, gps, &problem);
    if (!package) {
        PrintLine(stderr, CommandTexts::tr("waypatch-cli: %1").arg(problem.In(Language::Shown)));
        return kExitUnusable;
    }
    QSaveFile out(line.output);
    if (!out.open(QIODevice::WriteOnly) || out.write(*package) != package->size() || !out.commit()) {
        PrintLine(stderr, QStringLiteral("waypatch-cli: %1: %2").arg(Native(line.output), out.errorString()));
        return kExitUnusable;
    }
    PrintLine(stdout, CommandTexts::tr("%1: version %2, program data %3, GPS data %4, %5 bytes")
                          .arg(Native(QFileInfo(line.output).absoluteFilePath()), line.packVersion,
                               program && !program->isEmpty() ? CommandTexts::tr("%1 bytes").arg(program->size())
                                                              : CommandTexts::tr("none"),
                               gps && !gps->isEmpty() ? CommandTexts::tr("%1 bytes").arg(gps->size())
                                                      : CommandTexts::tr("none"))
                          .arg(package->size()));
    PrintLine(stdout, CommandTexts::tr("sign it: minisign -S -s vendor.key -m %1").arg(Native(line.output)));
    return kExitOk;
}

int RunPublishCommand(const CommandLine& line) {
    PublishOptions options;
    options.notes = line.notes;
    options.date = line.packageDate;
    if (line.expiresDays)
        options.expiresDays = *line.expiresDays;
    options.sequence = line.sequence;
    const PublishResult result = Publish(line.folder, line.package, options);
    if (!result.error.IsEmpty()) {
        PrintLine(stderr, CommandTexts::tr("waypatch-cli: %1").arg(result.error.In(Language::Shown)));
        return kExitUnusable;
    }
    const FeedEntry& entry = result.feed.packages.front();
    PrintLine(stdout, CommandTexts::tr("%1: sequence %2, until %3, %4 package(s); first %5 (%6), %7 bytes")
                          .arg(Native(result.feedPath))
                          .arg(result.feed.sequence)
                          .arg(FeedTime(result.feed.expires))
                          .arg(result.feed.packages.size())
                          .arg(entry.version, entry.file)
                          .arg(entry.size));
    if (line.signKey.isEmpty()) {
        if (!result.packageSigned)
            PrintLine(
                stdout,
                CommandTexts::tr("sign the package: minisign -S -s vendor.key -m %1").arg(Native(result.packagePath)));
        PrintLine(stdout,
                  CommandTexts::tr("sign the list:    minisign -S -s vendor.key -m %1").arg(Native(result.feedPath)));
        return kExitOk;
    }
    if (!result.packageSigned &&
        !Minisign(line.signKey, result.packagePath, QStringLiteral("%1 %2").arg(entry.version, entry.file)))
        return kExitRunFailed;
    if (!Minisign(line.signKey, result.feedPath, QStringLiteral("feed sequence %1").arg(result.feed.sequence)))
        return kExitRunFailed;
    PrintLine(stdout, CommandTexts::tr("signed: %1.minisig").arg(Native(result.feedPath)));
    return kExitOk;
}

std::optional<QString> LatestPackage() {
    PackageLibrary library;
    Problem problem;
    const auto latest = library.Latest(TrustedKeys::Installed(), &problem);
    if (!latest) {
        PrintLine(stderr, CommandTexts::tr("waypatch-cli: no package of the library can be used"));
        PrintLine(stderr, CommandTexts::tr("cause: %1").arg(Cause(problem)));
        return std::nullopt;
    }
    return latest->path;
}

} // namespace waypatch
