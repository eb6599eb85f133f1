// SPDX-License-Identifier: Apache-2.0
#pragma once
// The command line of waypatch-cli: a command, its package, and the options, which may stand
// before or after the command. Nothing here touches a file or a port.

#include "lang/Language.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>

namespace waypatch {

struct CommandLine {
    QString command; // info, upgrade, station, report, ports, doctor, update, pack, publish; empty with --help
                     // or --version
    bool help = false;
    bool version = false;
    QString package;
    QStringList ports; // -p/--port, in the order given
    bool json = false;
    bool watch = false;
    QString record;
    QString stationName;  // --station-name: the PC's name in the record
    QString operatorName; // --operator
    QStringList paths;    // report: record files or folders
    QDate from;           // report: --from, null when not given
    QDate to;             // report: --to
    QString csv;          // report: --csv FILE
    // update: --feed (an address), --check; upgrade: --latest (the newest package of the library)
    QString feed;
    bool check = false;
    bool latest = false;
    // pack: --version V, --program FILE, --gps FILE, -o FILE
    QString packVersion;
    QString program;
    QString gps;
    QString output;
    // publish FOLDER PACKAGE: --notes, --date (in `from`'s place: packageDate), --expires-days,
    // --sequence, --sign SECRETKEY (handed to minisign, which asks for its password itself)
    QString folder;
    QString notes;
    QDate packageDate;
    std::optional<int> expiresDays;
    std::optional<qint64> sequence;
    QString signKey;
    std::optional<lang::Language> language; // --lang zh_CN|zh_TW|en
    QString error;                          // a wrong command line: what is wrong
};

CommandLine ParseCommandLine(const QStringList& args);

} // namespace waypatch
