// SPDX-License-Identifier: Apache-2.0
#pragma once
// The command's own texts of failures and refusals, as UTF-8; the causes it prints after "cause:"
// are sysinfo/CauseTexts.h's English ones, the package's refusals upgrade/Texts.h's.

namespace waypatch::clitexts {

inline constexpr char kInterruptedBy[] = "interrupted by %1: %2";
inline constexpr char kRecordProblem[] =
    "station: the record %1 cannot be written (%2): no new device is started until it can be; the results wait "
    "in memory";
inline constexpr char kNothingToSend[] = "station: the package has nothing to send";
inline constexpr char kCannotUseBecause[] = "waypatch-cli: cannot use %1: %2";
inline constexpr char kCannotUse[] = "waypatch-cli: cannot use %1";
inline constexpr char kNoSerialPort[] =
    "station: there is no serial port (see waypatch-cli ports, or give one with -p)";
inline constexpr char kNotRecorded[] = "station: not in the record: %1";
inline constexpr char kTooManyPorts[] = "at most %1 ports may be given";

// Every text above; the user's guide explains each (its troubleshooting page; tst_guide holds the
// two together).
inline constexpr const char* kFailureTexts[] = {
    kInterruptedBy, kRecordProblem, kNothingToSend, kCannotUseBecause,
    kCannotUse,     kNoSerialPort,  kNotRecorded,   kTooManyPorts,
};

} // namespace waypatch::clitexts
