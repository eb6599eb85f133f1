#pragma once
// The state and the logic of an upgrade: package selection, the probe for the device, the block
// transfer and the progress figure. It reaches the user only through CUpgradeView and the serial
// port only through CMSComm, so it runs the same under the window, the headless command and tests.
//
// Time is counted in ticks of the view's timers. The waits were laid down in ticks of 15.625 ms
// (120 probe ticks, 360 and 3600 watchdog ticks); at another tick period the counts scale so that
// each wait keeps its length. With decideOnArrival a complete reply is acted on as soon as it has
// been read instead of at the next tick.

#include "link/CMSComm.h"
#include "package/Package.h"
#include "upgrade/UpgradeView.h"

#include <QFile>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace waypatch {

class CUpgradeEngine {
public:
    // The tick the waits are counted in: 120, 360 and 3600 of these.
    static constexpr double kBaseTickMs = 15.625;

    CUpgradeEngine(CUpgradeView& view, CMSComm& comm, double tickPeriodMs = kBaseTickMs,
                   bool decideOnArrival = true);
    CUpgradeEngine(const CUpgradeEngine&) = delete;
    CUpgradeEngine& operator=(const CUpgradeEngine&) = delete;

    // Start-up of the window: hidden lists, first prompt, Upgrade disabled, progress range.
    void OnInitDialog();
    // "选择升级文件"
    void OnSelectPackage();
    // "升级"; ignored while the button is disabled.
    void OnUpgrade();
    // Tick of timer 1, 2 or 3.
    void OnTimer(int id);
    // OnComm of the communications control.
    void OnCommEvent();

    // A probe or a transfer is under way.
    bool IsRunning() const { return m_abTimerRunning[kProbeTimer] || m_abTimerRunning[kWatchdogTimer]; }
    bool TimerRunning(int id) const { return id >= 1 && id <= 3 && m_abTimerRunning[id]; }
    double TickPeriodMs() const { return m_dTickPeriodMs; }
    // Ticks at this engine's period that last as long as `designTicks` ticks of 15.625 ms.
    std::int64_t Ticks(std::int64_t designTicks) const;

    // ---- The upgrade state. Read by views and tests; written only by the engine. ----
    QString m_strLog;
    QByteArray m_strDeviceVersion;  // raw version bytes without zero bytes
    QByteArray m_strPackageVersion; // likewise
    QString m_strPortStatus;
    QString m_strLastDir;     // folder of the last chosen package, ending with a separator
    QString m_strPackagePath; // the package a run sends; reopened by a run that finds it closed
    std::int16_t m_nPort = 1;
    std::int32_t m_nPhase = 0;
    std::int32_t m_nBlock = 0;
    std::int64_t m_nSentBytes = 0;
    std::int64_t m_nTotalBytes = 0;
    std::uint32_t m_nProgramOffset = kAbsentOffset;
    std::uint32_t m_nGpsOffset = kAbsentOffset;
    std::uint32_t m_nProgramLength = 0;
    std::uint32_t m_nGpsLength = 0;
    std::array<std::uint8_t, 4> m_abPackageVersion{};
    QFile m_filePackage;
    std::unique_ptr<BlockBuffer> m_pBlockBuffer;
    const std::uint8_t* m_pBlockData = nullptr;
    std::vector<std::uint8_t> m_pReply; // capacity 5 while a version reply is awaited, else 1
    bool m_bFixedLengthReply = false;
    bool m_bReplyReady = true;
    bool m_bProbeReply = false;
    bool m_bUpgradeEnabled = false;
    // The hidden port list ("COM1" … "COM10") and baud list ("57600", "115200", "230400").
    int m_nPortListSelection = -1;
    int m_nBaudListSelection = -1;
    // A port that exists but could not be opened for lack of permission, during this press.
    QString m_strPermissionDenied;

    // Counters that outlive a run.
    QString g_strTitle;
    std::uint8_t g_nRetry = 1;
    std::int32_t g_nWatchdogTicks = 0;
    std::uint32_t g_nProbeTicks = 0;
    std::int32_t g_nExpectedReplyLength = 0;
    std::int32_t g_nLastProgramBlock = 0;
    std::int32_t g_nLastGpsBlock = 0;
    std::int32_t g_nReplyTimeout = 0; // 360 or 3600 ticks of 15.625 ms
    std::int32_t g_nProgressMode = 0;
    std::int32_t g_nUpgradeClicks = 0;
    std::array<std::uint8_t, 261> g_abSendBuffer{};
    std::array<std::uint8_t, 4> g_abProgramHeader{0x69, 0x01, 0x00, 0x00};
    std::array<std::uint8_t, 4> g_abGpsHeader{0x69, 0x02, 0x00, 0x00};

private:
    // View operations
    void AppendLog(const char* utf8);
    void AppendLog(const QString& text);
    void ClearLog();
    void ShowState();
    void StartTimer(int id);
    void StopTimer(int id);
    void MessageBox(const char* utf8);
    void RestoreButtons();
    void EnableUpgrade(bool enable);
    void EndRun(RunOutcome outcome);
    void ResetProgress();

    // Package selection
    QString ExecutableFolder() const;
    // Cuts the first present section into blocks; the phase is left to the caller.
    bool PrepareFirstSection();
    void ClosePackage();

    // Serial link
    bool OpenPortScan(std::int16_t& port);
    bool SendBytes(const std::uint8_t* bytes, int count);

    // Frames
    void SendPacket(int phase, int block);
    void ExpectReply(int phase);
    void ArmWatchdog();
    void Resend();

    // Probe
    void OnProbeTick();
    void ProbeCheckReply();
    void NextPort();
    void ReportNoPort(const char* box, bool resetProgress);

    // Transfer
    void OnWatchdogTick();
    void WatchdogCheckReply();
    void HandleReply(std::vector<std::uint8_t> reply);
    void SendNextPacket();
    void Refuse();
    void Finish();
    void FailToRead();
    void EndInFailure(RunOutcome outcome);

    // Progress
    void OnProgressTick();

    CUpgradeView& m_view;
    CMSComm& m_comm;
    double m_dTickPeriodMs;
    bool m_bDecideOnArrival;
    std::array<bool, 4> m_abTimerRunning{};
    // After a run the progress timer would only repeat the bar's last position until the next
    // transfer; it is stopped instead, and the position is shown again where something resets it.
    bool m_bProgressParked = false;
};

} // namespace waypatch
