// SPDX-License-Identifier: Apache-2.0
#include "cli/CommandLine.h"

#include "cli/CliTexts.h"
#include "station/RecordReport.h"
#include "sysinfo/PortList.h"

namespace waypatch {

namespace {

const QStringList kCommands{QStringLiteral("info"),   QStringLiteral("upgrade"), QStringLiteral("station"),
                            QStringLiteral("report"), QStringLiteral("ports"),   QStringLiteral("doctor"),
                            QStringLiteral("update"), QStringLiteral("pack"),    QStringLiteral("publish")};

// The vendor's and the feed's options, and the command that takes each.
const struct {
    const char* option;
    const char* command;
} kUpdateOptions[] = {
    {"--feed", "update"},
    {"--check", "update"},
    {"--latest", "upgrade"},
    {"--pack-version", "pack"},
    {"--program", "pack"},
    {"--gps", "pack"},
    {"-o", "pack"},
    {"--notes", "publish"},
    {"--date", "publish"},
    {"--expires-days", "publish"},
    {"--sequence", "publish"},
    {"--sign", "publish"},
};

// The options each command takes.
bool Takes(const QString& command, const QString& option) {
    if (option == QLatin1String("--port"))
        return command == QLatin1String("upgrade") || command == QLatin1String("station") ||
               command == QLatin1String("ports");
    if (option == QLatin1String("--json"))
        return command == QLatin1String("upgrade") || command == QLatin1String("station") ||
               command == QLatin1String("ports") || command == QLatin1String("report") ||
               command == QLatin1String("update");
    for (const auto& taken : kUpdateOptions)
        if (option == QLatin1String(taken.option))
            return command == QLatin1String(taken.command);
    if (option == QLatin1String("--from") || option == QLatin1String("--to") || option == QLatin1String("--csv"))
        return command == QLatin1String("report");
    return command == QLatin1String("station"); // --watch, --record, --station-name, --operator
}

} // namespace

CommandLine ParseCommandLine(const QStringList& args) {
    CommandLine line;
    // pack's --version takes the package's version; anywhere else it asks for the program's. The
    // command is the first word that is not an option's value: in "--lang zh_CN pack" it is pack.
    static const QStringList kTakesValue = {
        "-p",     "--port",  "--record", "--station-name", "--operator", "--from", "--to",
        "--csv",  "--lang",  "--feed",   "--program",      "--gps",      "-o",     "--output",
        "--sign", "--notes", "--date",   "--expires-days", "--sequence"};
    bool packing = false;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--"))
            break;
        if (args[i].startsWith(QLatin1Char('-'))) {
            if (kTakesValue.contains(args[i]))
                ++i; // its value follows
            continue;
        }
        packing = args[i] == QLatin1String("pack");
        break;
    }
    QStringList words;
    QStringList seen; // options given, for checking them against the command
    bool optionsEnd = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (optionsEnd || !arg.startsWith(QLatin1Char('-')) || arg == QLatin1String("-")) {
            words << arg;
            continue;
        }
        // --name=value and -pVALUE carry their value in the word itself.
        QString name = arg;
        std::optional<QString> inlineValue;
        if (arg.startsWith(QLatin1String("--")) && arg.contains(QLatin1Char('='))) {
            name = arg.section(QLatin1Char('='), 0, 0);
            inlineValue = arg.section(QLatin1Char('='), 1);
        } else if (arg.startsWith(QLatin1String("-p")) && arg.size() > 2) {
            name = QStringLiteral("-p");
            inlineValue = arg.mid(2);
        }
        auto value = [&]() -> std::optional<QString> {
            if (inlineValue)
                return inlineValue;
            if (i + 1 < args.size())
                return args[++i];
            line.error = CommandTexts::tr("%1 needs a value").arg(name);
            return std::nullopt;
        };
        if (name == QLatin1String("--")) {
            optionsEnd = true;
        } else if (name == QLatin1String("-h") || name == QLatin1String("--help")) {
            line.help = true;
        } else if (name == QLatin1String("--version") && packing) {
            const auto text = value();
            if (!text)
                return line;
            line.packVersion = *text;
            seen << QStringLiteral("--pack-version");
        } else if (name == QLatin1String("--version")) {
            line.version = true;
        } else if ((name == QLatin1String("--check") || name == QLatin1String("--latest")) && !inlineValue) {
            (name == QLatin1String("--check") ? line.check : line.latest) = true;
            seen << name;
        } else if (name == QLatin1String("--feed") || name == QLatin1String("--program") ||
                   name == QLatin1String("--gps") || name == QLatin1String("-o") || name == QLatin1String("--output") ||
                   name == QLatin1String("--sign")) {
            const auto text = value();
            if (!text)
                return line;
            if (text->isEmpty()) {
                line.error = CommandTexts::tr("%1 needs a value").arg(name);
                return line;
            }
            const QString option = name == QLatin1String("--output") ? QStringLiteral("-o") : name;
            QString& field = option == QLatin1String("--feed")      ? line.feed
                             : option == QLatin1String("--program") ? line.program
                             : option == QLatin1String("--gps")     ? line.gps
                             : option == QLatin1String("-o")        ? line.output
                                                                    : line.signKey;
            field = *text;
            seen << option;
        } else if (name == QLatin1String("--notes")) {
            const auto text = value();
            if (!text)
                return line;
            line.notes = text->trimmed();
            seen << name;
        } else if (name == QLatin1String("--date")) {
            const auto text = value();
            if (!text)
                return line;
            const auto day = ParseDay(*text);
            if (!day) {
                line.error = CommandTexts::tr("--date needs a day as YYYY-MM-DD, not %1").arg(*text);
                return line;
            }
            line.packageDate = *day;
            seen << name;
        } else if (name == QLatin1String("--expires-days") || name == QLatin1String("--sequence")) {
            const auto text = value();
            if (!text)
                return line;
            bool ok = false;
            const qint64 n = text->toLongLong(&ok);
            // A feed's numbers are exact in JSON up to 2^53; days from 1 to 90.
            if (name == QLatin1String("--expires-days")) {
                if (!ok || n < 1 || n > 90) {
                    line.error =
                        CommandTexts::tr("--expires-days needs a whole number from 1 to 90, not %1").arg(*text);
                    return line;
                }
                line.expiresDays = int(n);
            } else {
                if (!ok || n < 0 || n > (qint64(1) << 53)) {
                    line.error = CommandTexts::tr("--sequence needs a whole number from 0 to 2^53, not %1").arg(*text);
                    return line;
                }
                line.sequence = n;
            }
            seen << name;
        } else if (name == QLatin1String("-p") || name == QLatin1String("--port")) {
            const auto port = value();
            if (!port)
                return line;
            if (port->isEmpty()) {
                line.error = CommandTexts::tr("%1 needs a port, COMn or a device path").arg(name);
                return line;
            }
            line.ports << *port;
            seen << QStringLiteral("--port");
        } else if (name == QLatin1String("--lang")) {
            const auto code = value();
            if (!code)
                return line;
            line.language = lang::FromOption(*code);
            if (!line.language) {
                line.error = CommandTexts::tr("--lang takes zh_CN, zh_TW or en, not %1").arg(*code);
                return line;
            }
        } else if (name == QLatin1String("--json") && !inlineValue) {
            line.json = true;
            seen << name;
        } else if (name == QLatin1String("--watch") && !inlineValue) {
            line.watch = true;
            seen << name;
        } else if (name == QLatin1String("--record")) {
            const auto file = value();
            if (!file)
                return line;
            if (file->isEmpty()) {
                line.error = CommandTexts::tr("--record needs a file");
                return line;
            }
            line.record = *file;
            seen << name;
        } else if (name == QLatin1String("--station-name") || name == QLatin1String("--operator")) {
            const auto text = value();
            if (!text)
                return line;
            (name == QLatin1String("--operator") ? line.operatorName : line.stationName) = text->trimmed();
            seen << name;
        } else if (name == QLatin1String("--from") || name == QLatin1String("--to")) {
            const auto text = value();
            if (!text)
                return line;
            const auto day = ParseDay(*text);
            if (!day) {
                line.error = CommandTexts::tr("%1 needs a day as YYYY-MM-DD, not %2").arg(name, *text);
                return line;
            }
            (name == QLatin1String("--from") ? line.from : line.to) = *day;
            seen << name;
        } else if (name == QLatin1String("--csv")) {
            const auto file = value();
            if (!file)
                return line;
            if (file->isEmpty()) {
                line.error = CommandTexts::tr("--csv needs a file");
                return line;
            }
            line.csv = *file;
            seen << name;
        } else {
            line.error = CommandTexts::tr("unknown option: %1").arg(arg);
            return line;
        }
    }
    if (line.help)
        return line;
    if (line.version && words.isEmpty() && seen.isEmpty())
        return line;
    line.version = false;
    if (words.isEmpty()) {
        line.error = CommandTexts::tr(
            "a command is needed: info, upgrade, station, report, ports, doctor, update, pack or publish");
        return line;
    }
    if (words.size() == 1 && words[0] == QLatin1String("help")) {
        line.help = true;
        return line;
    }
    line.command = words.takeFirst();
    if (!kCommands.contains(line.command)) {
        line.error = CommandTexts::tr("unknown command: %1").arg(line.command);
        return line;
    }
    for (const QString& option : seen) {
        if (!Takes(line.command, option)) {
            line.error = CommandTexts::tr("%1 does not take %2").arg(line.command, option);
            return line;
        }
    }
    if (line.command == QLatin1String("report")) {
        if (words.isEmpty())
            line.error = CommandTexts::tr("report needs record files or folders");
        else if (line.from.isValid() && line.to.isValid() && line.from > line.to)
            line.error = CommandTexts::tr("--from %1 is after --to %2")
                             .arg(line.from.toString(Qt::ISODate), line.to.toString(Qt::ISODate));
        line.paths = words;
        return line;
    }
    if (line.command == QLatin1String("update") || line.command == QLatin1String("pack")) {
        if (!words.isEmpty())
            line.error = CommandTexts::tr("%1 takes no file: %2").arg(line.command, words[0]);
        else if (line.command == QLatin1String("pack") && line.packVersion.isEmpty())
            line.error = CommandTexts::tr("pack needs --version V (such as V210)");
        else if (line.command == QLatin1String("pack") && line.output.isEmpty())
            line.error = CommandTexts::tr("pack needs -o FILE, the package to write");
        else if (line.command == QLatin1String("pack") && line.program.isEmpty() && line.gps.isEmpty())
            line.error = CommandTexts::tr("pack needs --program FILE, --gps FILE or both");
        return line;
    }
    if (line.command == QLatin1String("publish")) {
        if (words.size() != 2 || words[0].isEmpty() || words[1].isEmpty())
            line.error = CommandTexts::tr("publish takes a feed folder and a package: publish FOLDER PACKAGE");
        else
            line.folder = words[0], line.package = words[1];
        return line;
    }
    if (line.latest) {
        if (!words.isEmpty())
            line.error = CommandTexts::tr("upgrade takes a package file or --latest, not both");
        else if (line.ports.size() > kMaxSerialPorts)
            line.error = QString::fromUtf8(clitexts::kTooManyPorts).arg(kMaxSerialPorts);
        return line;
    }
    const bool takesPackage = line.command != QLatin1String("ports") && line.command != QLatin1String("doctor");
    if (!takesPackage) {
        if (!words.isEmpty())
            line.error = CommandTexts::tr("%1 takes no file: %2").arg(line.command, words[0]);
        return line;
    }
    if (words.size() != 1 || words[0].isEmpty()) {
        line.error = CommandTexts::tr("%1 takes one package file").arg(line.command);
        return line;
    }
    line.package = words[0];
    const int most = line.command == QLatin1String("station") ? kMaxStationPorts : kMaxSerialPorts;
    if (line.ports.size() > most)
        line.error = CommandTexts::tr(clitexts::kTooManyPorts).arg(most);
    return line;
}

} // namespace waypatch
