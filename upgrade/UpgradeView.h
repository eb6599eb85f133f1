// SPDX-License-Identifier: Apache-2.0
#pragma once
// What the upgrade logic tells whatever shows it: the window, the headless command, or a test.
// Everything flows one way, from the engine to the view; a view that needs more reads the
// engine's State().

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace waypatch {

// Control ids of the fields the logic writes.
enum FieldId : int {
    kDeviceVersionField = 1001,
    kPackageVersionField = 1003,
    kPackagePathField = 1019,
    kPortStatusField = 1033,
};

struct OpenFileRequest {
    QString filter;        // label|pattern|… pairs, each item followed by '|'; the first pair preselected
    QString initialFolder; // ends with a separator
};

// How a run ended; for front ends that must act on it (the headless command's exit status).
enum class RunOutcome {
    Upgraded,
    UpToDate,
    NoDevice,    // no port answered the version query
    NoResponse,  // a packet went unanswered four times
    Refused,     // a packet was refused four times
    PortLost,    // the open port went away (adapter unplugged, line hung up)
    Interrupted, // stopped from outside (Abort)
};

// What happened when the scan tried to open a port.
enum class PortTrial { Opened, Missing, InUse, PermissionDenied, Failed };

// The section whose blocks are being sent.
enum class Phase : std::int32_t;

// What a text of the log or of a message box tells, so that no front end needs to compare texts.
enum class TextKind {
    Prompt,   // asks for a click
    Progress, // a run going as it should
    Failure,  // something went wrong
    Result,   // how a run that did not fail ended
};

class CUpgradeView {
public:
    virtual ~CUpgradeView() = default;

    // Text added to the end of the status log ("\r\n" ends a line; a text without it is continued
    // by the next one), and the log emptied.
    virtual void AppendLog(const QString& text, TextKind kind) = 0;
    virtual void ClearLog() = 0;
    // The engine has finished a change of the log; a view that batches log updates shows them now.
    virtual void ShowState() {}
    // Edit 1019 (package path) or 1033 (port status).
    virtual void SetFieldText(int id, const QString& text) = 0;
    // Edit 1001 or 1003: a version's raw bytes, shown decoded as GBK.
    virtual void SetVersionText(int id, const QByteArray& version) = 0;
    virtual void EnableUpgrade(bool enable) = 0;
    virtual void SetProgress(int position) = 0; // 0..99
    // Modal, one OK button, caption "GPS行车安全警示器升级工具"; ticks and serial events go on meanwhile.
    virtual void MessageBox(const QString& text, TextKind kind) = 0;
    // The Open dialog: the chosen file's full path, or nothing when cancelled.
    virtual std::optional<QString> ChooseOpenFile(const OpenFileRequest& request) = 0;
    // "升级" was accepted: a run starts.
    virtual void RunStarted() {}
    virtual void RunFinished(RunOutcome outcome) { (void)outcome; }

    // Steps of a run, for front ends that report them (the command's JSON events); the window
    // shows them through the log and the fields above.
    // The scan tried COM`port`; `device` is the system's name for it where there is one.
    virtual void PortTried(int port, const QString& device, PortTrial result) {
        (void)port, (void)device, (void)result;
    }
    // A version reply came back on COM`port`: the device is there.
    virtual void DeviceFound(int port, const QString& device) { (void)port, (void)device; }
    // The device has another version and the blocks of `phase` start going out.
    virtual void SectionStarted(Phase phase) { (void)phase; }
};

} // namespace waypatch
