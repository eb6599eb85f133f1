// SPDX-License-Identifier: Apache-2.0
#pragma once
// The end of one device's run as one JSON object: a line of the station's record file and the
// `finished` event of the command's JSON Lines, one shape for both; and the JSON values the
// command's other events share with it.

#include "upgrade/RunFacts.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace waypatch {

// A text for JSON: null when empty.
QJsonValue TextOrNull(const QString& text);
// "upgraded", "up-to-date", "no-device", "no-response", "refused", "port-lost", "interrupted".
QString OutcomeKey(RunOutcome outcome);
// "opened", "missing", "in-use", "no-permission", "failed".
QString TrialKey(PortTrial trial);
// "program", "gps"; empty for the other phases.
QString SectionKey(Phase phase);
// A version for JSON: the text (GBK decoded), null when unknown.
QJsonValue VersionValue(bool known, const QByteArray& raw);
// "com" and "port": where the device answered, or else the port being tried.
void AddPort(QJsonObject& o, const RunFacts& facts);

// Where and by whom a device was done: a shop's records from several PCs read together still say
// which bench and which person.
struct Workplace {
    QString station;      // the PC's name; empty: this computer's name
    QString operatorName; // empty: not given
};
// This computer's name, as the network knows it.
QString ThisComputerName();

// time, station, operator, com, port, usb_serial, package, package_version, package_sha256, key,
// key_fingerprint, outcome, version_before, version_after, section, block, bytes, blocks, retries,
// seconds, message, cause, cause_zh. `cause` in English, as the command says it; `cause_zh` the
// same in Chinese, as a tile says it.
QJsonObject RunRecord(const RunEnd& end, const QString& cause, const QString& usbSerial, const QDateTime& when,
                      const Workplace& workplace = {});

} // namespace waypatch
