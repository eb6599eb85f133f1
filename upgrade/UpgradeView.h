#pragma once
// What the upgrade logic tells whatever shows it: the window, the headless command, or a test.
// Everything flows one way, from the engine to the view; a view that needs more reads the
// engine's State().

#include <QByteArray>
#include <QString>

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
enum class RunOutcome { Upgraded, UpToDate, NoDevice, NoResponse, Refused, ReadFailed };

class CUpgradeView {
public:
    virtual ~CUpgradeView() = default;

    // Text added to the end of the status log ("\r\n" ends a line; a text without it is continued
    // by the next one), and the log emptied.
    virtual void AppendLog(const QString& text) = 0;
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
    virtual void MessageBox(const QString& text) = 0;
    // The Open dialog: the chosen file's full path, or nothing when cancelled.
    virtual std::optional<QString> ChooseOpenFile(const OpenFileRequest& request) = 0;
    virtual void RunFinished(RunOutcome outcome) { (void)outcome; }
};

} // namespace waypatch
