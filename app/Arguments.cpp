// SPDX-License-Identifier: Apache-2.0
#include "app/Arguments.h"
#include "lang/Language.h"

#include "ui/WindowTexts.h"

namespace waypatch {

AppArguments ParseAppArguments(const QStringList& args) {
    AppArguments a;
    bool optionsEnded = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        auto value = [&](const QString& name) -> QString {
            if (i + 1 >= args.size()) {
                a.error = lang::Tr(texts::kMissingValue).arg(name);
                return {};
            }
            return args[++i];
        };
        if (optionsEnded || !arg.startsWith(QLatin1Char('-')) || arg == QLatin1String("-")) {
            if (!a.package.isEmpty()) {
                a.error = lang::Tr(texts::kOnePackageOnly).arg(arg);
                return a;
            }
            a.package = arg;
        } else if (arg == QLatin1String("--")) {
            optionsEnded = true;
        } else if (arg == QLatin1String("--station")) {
            a.station = true;
        } else if (arg == QLatin1String("--guide")) {
            a.guide = true;
        } else if (arg == QLatin1String("--auto")) {
            a.autoStart = true;
        } else if (arg == QLatin1String("--record")) {
            a.record = value(arg);
        } else if (arg.startsWith(QLatin1String("--record="))) {
            a.record = arg.mid(9);
        } else if (arg == QLatin1String("-p") || arg == QLatin1String("--port")) {
            a.ports << value(arg);
        } else if (arg.startsWith(QLatin1String("--port="))) {
            a.ports << arg.mid(7);
        } else if (arg.startsWith(QLatin1String("-p")) && arg.size() > 2) {
            a.ports << arg.mid(2);
        } else {
            a.error = lang::Tr(texts::kUnknownArgument).arg(arg);
        }
        if (!a.error.isEmpty())
            return a;
    }
    if (!a.station && (a.autoStart || !a.record.isEmpty() || !a.ports.isEmpty()))
        a.error = lang::Tr(texts::kStationOnly);
    return a;
}

} // namespace waypatch
