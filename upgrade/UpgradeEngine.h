// SPDX-License-Identifier: Apache-2.0
#pragma once
// The state and the logic of an upgrade: package selection, the probe for the device, the block
// transfer and the progress figure. It reaches the user only through CUpgradeView, the serial
// port only through CMSComm and time only through a TickSource, so it runs the same under the
// window, the headless command and tests.
//
// Time is counted in ticks. The waits were laid down in ticks of 15.625 ms (120 probe ticks, 360
// and 3600 watchdog ticks); at another tick period the counts scale so that each wait keeps its
// length. With decideOnArrival a complete reply is acted on as soon as it has been read instead
// of at the next tick.

#include "link/CMSComm.h"
#include "link/Frames.h"
#include "package/Package.h"
#include "upgrade/PortFinder.h"
#include "upgrade/TickSource.h"
#include "upgrade/UpgradeState.h"
#include "upgrade/UpgradeView.h"

#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace waypatch {

// The waits, in ticks of 15.625 ms.
inline constexpr int kProbeWaitTicks = 120;        // a port is left on the tick after this many
inline constexpr int kReplyTimeoutTicks = 360;     // an unanswered packet is sent again after this
inline constexpr int kFirstGpsTimeoutTicks = 3600; // the device may take this long before GPS block 0
// How long the finish frame may take to leave the computer before the run ends without success. A
// busy machine (an antivirus scan, a loaded USB bus) can hold a few bytes back for a while; the
// device's data is only taken into use once the frame arrives.
inline constexpr int kLastFrameWaitMs = 10000;

// The bar position for `sent` of `total` bytes acknowledged: 2 at the start, 99 (the top of its
// range, where the progress timer stops) from about 99 %; 0 when there is nothing to send.
int ProgressPosition(std::int64_t sent, std::int64_t total);

// The one reply being awaited.
struct AwaitedReply {
    // A version reply is read only once all its bytes wait in the port; an acknowledgement (one
    // byte) is read as soon as anything has arrived.
    int expectedLength = 0;
    std::vector<std::uint8_t> bytes; // allocated at exactly expectedLength, so an overrun is caught
    bool complete = true;            // a reply was read since the last packet went out
    bool answersProbe = false;       // a reply was read since the probe last looked
};

struct EngineOptions {
    // The tick the engine counts its waits in; 0 means the tick source's period. The soak counts
    // 15.625 ms ticks on a 1 ms source, which shortens every wait alike.
    double countTickMs = 0;
    // Act on a complete reply as soon as it has been read, not at the next tick.
    bool decideOnArrival = true;
};

class CUpgradeEngine {
public:
    // The last message box's text as the tables hold it (Simplified Chinese), whatever language
    // the box showed it in: the record keeps it so. Empty before any box.
    QString LastBoxText() const { return QString::fromUtf8(m_lastBox); }
    // The tick the waits are given in.
    static constexpr double kBaseTickMs = 15.625;

    CUpgradeEngine(CUpgradeView& view, CMSComm& comm, TickSource& ticks, EngineOptions options = {});
    ~CUpgradeEngine();
    CUpgradeEngine(const CUpgradeEngine&) = delete;
    CUpgradeEngine& operator=(const CUpgradeEngine&) = delete;

    // Start-up of the window: hidden lists, first prompt, Upgrade disabled, progress range.
    void OnInitDialog();
    // "选择升级文件"
    SelectionOutcome OnSelectPackage();
    // What OnSelectPackage does once the Open dialog has answered `path`, with the package already
    // read: several engines can send one reading of a file (the station).
    SelectionOutcome SelectSnapshot(const QString& path, PackageSnapshot snapshot);
    // "升级"; ignored while the button is disabled.
    void OnUpgrade();
    // Tick of timer 1, 2 or 3.
    void OnTimer(int id);
    // OnComm of the communications control.
    void OnCommEvent();
    // From now on "升级" asks every port at once through `finder` (not owned; null: one port after
    // another).
    void SetPortFinder(CPortFinder* finder);
    // Stops a run at once from outside (the program is interrupted): nothing more is sent, the
    // port is closed and the run ends as Interrupted. False when no run was under way.
    bool Abort();

    bool IsProbing() const { return m_ticks.IsRunning(kProbeTimer); }
    bool IsTransferring() const { return m_ticks.IsRunning(kWatchdogTimer) || m_awaitingLastFrame; }
    bool IsRunning() const { return IsProbing() || IsTransferring(); }
    bool AwaitingFirstGpsBlock() const { return g_nReplyTimeout == kFirstGpsTimeoutTicks; }
    UpgradeState State() const;

    // Ticks at this engine's period that last as long as `designTicks` ticks of 15.625 ms.
    std::int64_t Ticks(std::int64_t designTicks) const;

private:
    friend class EngineInspector; // tests read the inner counters through it

    // View operations
    void AppendLog(const char* utf8, TextKind kind);
    void AppendLog(const QString& text, TextKind kind);
    void ClearLog();
    void ShowState();
    void MessageBox(const char* utf8, TextKind kind);
    void RestoreButtons();
    void EnableUpgrade(bool enable);
    void EndRun(RunOutcome outcome);
    void ResetProgress();
    void ShowParkedProgress();

    // Package selection
    QString ExecutableFolder() const;
    SelectionOutcome RefuseSelection(PackageError error, const PackageTrust& trust = {});
    SelectionOutcome UsePackage(const QString& path, PackageSnapshot snapshot);
    // Cuts the first present section of the chosen package into blocks; the phase is left to the
    // caller.
    void PrepareFirstSection();

    // Serial link
    bool OpenPortScan(std::int16_t& port);
    bool SendBytes(const std::uint8_t* bytes, int count);

    // Frames
    void SendPacket(Phase phase, int block);
    void ExpectReply(Phase phase);
    void ArmWatchdog();
    void Resend();

    // Probe
    bool HeardMeanwhile();
    void OnProbeTick();
    void BeginConnecting();
    void AskFoundDevice();
    void ProbeCheckReply();
    void NextPort();
    void ReportNoPort(const char* box, bool resetProgress);
    void StartSearch();
    void OnSearchOpened();
    void OnSearchEnded(const CPortFinder::Outcome& outcome);
    void ShowPortStatus(int port);
    void NotePortTrial(int port, const CommError* error);

    // Transfer
    void OnWatchdogTick();
    void WatchdogCheckReply();
    void HandleReply(const std::vector<std::uint8_t>& reply);
    void OnVersionReply(const std::vector<std::uint8_t>& reply);
    void OnProgramAcknowledged();
    void OnGpsAcknowledged();
    void OnRefusal();
    void SendNextPacket();
    void Finish();
    void OnLastFrameSent(bool sent);
    void EndInFailure(RunOutcome outcome);
    void EndOnPortLost();

    // Progress
    void OnProgressTick();

    CUpgradeView& m_view;
    CMSComm& m_comm;
    CPortFinder* m_finder = nullptr;
    bool m_bSearching = false; // the finder is asking the ports
    TickSource& m_ticks;
    double m_tickPeriodMs;
    bool m_decideOnArrival;

    // ---- The upgrade state ----
    QString m_strLog;
    QByteArray m_strDeviceVersion;  // raw version bytes without zero bytes
    QByteArray m_strPackageVersion; // likewise
    QString m_strPortStatus;
    QString m_strLastDir;     // folder of the last chosen package, ending with a separator
    QString m_strPackagePath; // the chosen package
    std::int16_t m_nPort = 1;
    Phase m_nPhase = Phase::Version;
    std::int32_t m_nBlock = 0;
    std::int64_t m_nSentBytes = 0;
    std::int64_t m_nTotalBytes = 0;
    PackageSnapshot m_package; // the chosen package as it was read when it was chosen
    PackageTrust m_lastTrust;  // the signature check of the last file chosen, used or refused
    std::unique_ptr<BlockBuffer> m_pBlockBuffer;
    const std::uint8_t* m_pBlockData = nullptr;
    AwaitedReply m_reply;
    bool m_bUpgradeEnabled = false;
    // The hidden port list ("COM1" … "COM10") and baud list ("57600", "115200", "230400").
    int m_nPortListSelection = -1;
    int m_nBaudListSelection = -1;
    // Per run: packets sent again, blocks acknowledged.
    std::int64_t m_resends = 0;
    std::int64_t m_acknowledged = 0;
    // After a run the progress timer would only repeat the bar's last position until the next
    // transfer or until the bar reaches its top; it is stopped instead, and the position it would
    // show is set where something changes it: a reset to 0, or the total of a new package.
    bool m_progressParked = false;
    // The finish frame was written and the run waits for it to leave the computer.
    bool m_awaitingLastFrame = false;
    // Replies read and ports lost so far: whether reading the port at the end of a wait heard one.
    std::uint64_t m_repliesRead = 0;
    std::uint64_t m_portsLost = 0;
    // Gone with the engine: a port that outlives it does not call into it.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

    // Counters that outlive a run.
    QString g_strTitle;
    std::uint8_t g_nRetry = 1;
    std::int32_t g_nWatchdogTicks = 0;
    std::uint32_t g_nProbeTicks = 0;
    std::int32_t g_nLastProgramBlock = 0;
    std::int32_t g_nLastGpsBlock = 0;
    std::int32_t g_nReplyTimeout = 0; // kReplyTimeoutTicks or kFirstGpsTimeoutTicks
    std::int32_t g_nProgressMode = 0;
    std::int32_t g_nUpgradeClicks = 0;
    std::array<std::uint8_t, kFrameBufferSize> g_abSendBuffer{};
    std::array<std::uint8_t, 4> g_abProgramHeader{kFrameStart, 0x01, 0x00, 0x00};
    std::array<std::uint8_t, 4> g_abGpsHeader{kFrameStart, 0x02, 0x00, 0x00};
    const char* m_lastBox = "";
};

} // namespace waypatch
