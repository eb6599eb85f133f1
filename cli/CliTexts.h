// SPDX-License-Identifier: Apache-2.0
#pragma once
// The command's own texts of failures and refusals, as UTF-8; the causes it prints after "cause:"
// are sysinfo/CauseTexts.h's, the package's refusals upgrade/Texts.h's.
//
// The command's texts are written in English and translated in the context WaypatchCli (the
// catalogue waypatch-cli, lang/Language.h): CommandTexts::tr("…") where a line is made, and
// QT_TRANSLATE_NOOP("WaypatchCli", "…") for the texts below, which CommandTexts::tr says where they are shown.

#include "lang/Language.h"
#include "sysinfo/PortFacts.h"

#include <QCoreApplication>

namespace waypatch {

// The words of a cause in a line a person reads: in English the record's (the English translation,
// with the command's longer forms), in 简体中文 and 繁體中文 the translated words, with the command's
// own advice where it differs from a window's (sysinfo's Language::Command). What --json and the record hold stays as
// it is
// (`cause` English, `cause_zh` Simplified Chinese).
inline Language CauseLanguage() {
    return lang::Installed() == lang::Language::English ? Language::English : Language::Command;
}

struct CommandTexts {
    Q_DECLARE_TR_FUNCTIONS(WaypatchCli)
};

} // namespace waypatch

namespace waypatch::clitexts {

inline constexpr char kInterruptedBy[] = QT_TRANSLATE_NOOP("WaypatchCli", "interrupted by %1: %2");
inline constexpr char kRecordProblem[] = QT_TRANSLATE_NOOP(
    "WaypatchCli",
    "station: the record %1 cannot be written (%2): no new device is started until it can be; the results wait "
    "in memory");
inline constexpr char kNothingToSend[] = QT_TRANSLATE_NOOP("WaypatchCli", "station: the package has nothing to send");
inline constexpr char kCannotUseBecause[] = QT_TRANSLATE_NOOP("WaypatchCli", "waypatch-cli: cannot use %1: %2");
inline constexpr char kCannotUse[] = QT_TRANSLATE_NOOP("WaypatchCli", "waypatch-cli: cannot use %1");
inline constexpr char kNoSerialPort[] =
    QT_TRANSLATE_NOOP("WaypatchCli", "station: there is no serial port (see waypatch-cli ports, or give one with -p)");
inline constexpr char kNotRecorded[] = QT_TRANSLATE_NOOP("WaypatchCli", "station: not in the record: %1");
inline constexpr char kTooManyPorts[] = QT_TRANSLATE_NOOP("WaypatchCli", "at most %1 ports may be given");

// Every text above; the user's guide explains each (its troubleshooting page; tst_guide holds the
// two together).
inline constexpr const char* kFailureTexts[] = {
    kInterruptedBy, kRecordProblem, kNothingToSend, kCannotUseBecause,
    kCannotUse,     kNoSerialPort,  kNotRecorded,   kTooManyPorts,
};

} // namespace waypatch::clitexts
