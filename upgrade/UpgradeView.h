#pragma once
// What the upgrade logic may do to whatever shows it: the window, the headless command, or a test.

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

enum TimerId : int { kWatchdogTimer = 1, kProgressTimer = 2, kProbeTimer = 3 };

struct OpenFileRequest {
    QString filter;        // label|pattern|… pairs, each item followed by '|'; the first pair preselected
    QString initialFolder; // ends with a separator
};

// How a run ended; for front ends that must act on it (the headless command's exit status).
enum class RunOutcome { Upgraded, UpToDate, NoDevice, NoResponse, Refused, ReadFailed };

class CUpgradeView {
public:
    virtual ~CUpgradeView() = default;

    // The log text itself is kept by the engine; these tell the view what was added or cleared.
    virtual void AppendLog(const QString& text) { (void)text; }
    virtual void ClearLog() {}
    // Pushes the whole log, the device version (raw bytes, shown as GBK) and the port status.
    virtual void ShowState(const QString& log, const QByteArray& deviceVersion, const QString& portStatus) = 0;
    // Edit 1019 (package path) or 1033 (port status).
    virtual void SetFieldText(int id, const QString& text) = 0;
    // Edit 1001 or 1003: a version's raw bytes, shown decoded as GBK.
    virtual void SetVersionText(int id, const QByteArray& version) = 0;
    virtual void EnableUpgrade(bool enable) = 0;
    virtual void SetProgress(int position) = 0; // 0..99
    // Modal, one OK button, caption "GPS行车安全警示器升级工具"; ticks and serial events go on meanwhile.
    virtual void MessageBox(const QString& text) = 0;
    // Ticks come back as CUpgradeEngine::OnTimer(id), one per tick period, until stopped.
    virtual void StartTimer(int id) = 0;
    virtual void StopTimer(int id) = 0;
    // The Open dialog: the chosen file's full path, or nothing when cancelled.
    virtual std::optional<QString> ChooseOpenFile(const OpenFileRequest& request) = 0;
    virtual void RunFinished(RunOutcome outcome) { (void)outcome; }
};

} // namespace waypatch
