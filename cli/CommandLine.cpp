// SPDX-License-Identifier: Apache-2.0
#include "cli/CommandLine.h"

#include "cli/CliTexts.h"
#include "station/RecordReport.h"
#include "sysinfo/PortList.h"

namespace waypatch {

namespace {

const QStringList kCommands{QStringLiteral("info"),   QStringLiteral("upgrade"), QStringLiteral("station"),
                            QStringLiteral("report"), QStringLiteral("ports"),   QStringLiteral("doctor")};

// The options each command takes.
bool Takes(const QString& command, const QString& option) {
    if (option == QLatin1String("--port"))
        return command == QLatin1String("upgrade") || command == QLatin1String("station") ||
               command == QLatin1String("ports");
    if (option == QLatin1String("--json"))
        return command == QLatin1String("upgrade") || command == QLatin1String("station") ||
               command == QLatin1String("ports") || command == QLatin1String("report");
    if (option == QLatin1String("--from") || option == QLatin1String("--to") || option == QLatin1String("--csv"))
        return command == QLatin1String("report");
    return command == QLatin1String("station"); // --watch, --record, --station-name, --operator
}

} // namespace

CommandLine ParseCommandLine(const QStringList& args) {
    CommandLine line;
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
        } else if (name == QLatin1String("--version")) {
            line.version = true;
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
        line.error = CommandTexts::tr("a command is needed: info, upgrade, station, report, ports or doctor");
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
