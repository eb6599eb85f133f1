// SPDX-License-Identifier: Apache-2.0
#pragma once
// The simulated device's side of the protocol, apart from any port: frames in, replies out.
//
//   version query  69 00 00 00 v v v v ck    9 bytes   reply 00 + the device's 4 version bytes
//   program block  69 01 lo hi + 64 + ck    69 bytes   reply 01
//   GPS block      69 02 lo hi + 256 + ck  261 bytes   reply 02
//   finish         69 04 00 00 93            5 bytes   no reply
// A frame with a wrong start byte, an unknown kind, a bad checksum or an unexpected block index is
// answered with kRefusal. The index on the wire has 16 bits; the device counts blocks itself so a
// section of more than 65536 blocks still lands in place. A block whose index equals the previous
// block's index is a resend of it.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace devsim {

using Clock = std::chrono::steady_clock;

inline constexpr std::uint8_t kRefusal = 0xEE;

enum class Section { Program, Gps };

struct BlockPoint {
    Section section = Section::Program;
    std::int64_t block = 0; // position in the section, counted from 0 (not the 16-bit index)
};

struct Refusal {
    BlockPoint at;
    int times = 0;
};

// A block's reply held back by `ms` milliseconds (every transmission of it).
struct Delay {
    BlockPoint at;
    int ms = 0;
};

struct Options {
    std::vector<std::uint8_t> version{'V', '1', '0', '0'};
    std::vector<Refusal> refusals;
    std::vector<Refusal> ignores; // transmissions of a block left unanswered, then it is taken
    std::vector<Delay> delays;
    std::optional<BlockPoint> silentFrom;
    std::optional<BlockPoint> hangupAt;
    bool mute = false;
    bool splitVersion = false;
    bool wrongVersionReply = false;
    // After a finish frame the device reports the version it was last asked about, as a device
    // that took the upgrade does; keepVersion keeps the old one (for runs that repeat).
    bool keepVersion = false;
};

// What to do about one complete (or rejected) frame.
struct Event {
    enum class Kind { Reply, Silent, Hangup, Finish };
    Kind kind = Kind::Silent;
    std::vector<std::uint8_t> reply;       // sent at once, or the first piece
    std::vector<std::uint8_t> secondPiece; // sent after a pause when not empty
    std::size_t frameLength = 0;           // bytes the frame took on the line
    std::chrono::milliseconds delay{0};    // held back this long more before the reply
    Clock::time_point firstByte;           // when its first byte came in
};

class SimDevice {
public:
    explicit SimDevice(Options options, std::function<void(const std::string&)> log = {});

    // Bytes that came in at `now`; one event per frame they complete.
    std::vector<Event> Receive(const std::uint8_t* data, std::size_t size, Clock::time_point now);
    // A frame left incomplete since before `olderThan` is dropped (the host gave up on it).
    void DropStale(Clock::time_point olderThan);
    bool HasPartialFrame() const { return !m_pending.empty(); }

    // Forgets what the sections received (a test's second run on the same device).
    void ClearImages() {
        m_program.image.clear();
        m_gps.image.clear();
    }
    const std::vector<std::uint8_t>& ProgramImage() const { return m_program.image; }
    const std::vector<std::uint8_t>& GpsImage() const { return m_gps.image; }
    std::int64_t ProgramBlocks() const { return m_program.count; }
    std::int64_t GpsBlocks() const { return m_gps.count; }
    bool Finished() const { return m_bFinished; }
    const std::vector<std::uint8_t>& Version() const { return m_options.version; }

private:
    struct SectionState {
        int blockSize = 0;
        std::int64_t count = 0; // blocks taken, in order
        std::vector<std::uint8_t> image;
        std::vector<std::pair<std::int64_t, int>> refused; // block, refusals given so far
        std::vector<std::pair<std::int64_t, int>> ignored; // block, transmissions left unanswered so far
    };

    Event OnFrame(const std::vector<std::uint8_t>& frame, Clock::time_point firstByte);
    Event OnBlock(SectionState& section, Section which, const std::vector<std::uint8_t>& frame, Event event);
    Event Answer(Event event, std::vector<std::uint8_t> reply, const std::string& line);
    // True while block `block` still has one of the faults asked for in `faults` to give.
    static bool TakeFault(std::vector<std::pair<std::int64_t, int>>& given, const std::vector<Refusal>& faults,
                          Section which, std::int64_t block);
    void Log(const std::string& line);

    Options m_options;
    std::function<void(const std::string&)> m_log;
    SectionState m_program{64, 0, {}, {}, {}};
    SectionState m_gps{256, 0, {}, {}, {}};
    std::vector<std::uint8_t> m_pending;
    Clock::time_point m_pendingSince;
    std::vector<std::uint8_t> m_offered; // the version of the last version query
    bool m_bSilent = false;
    bool m_bFinished = false;
};

// "program:N" or "gps:N"; "program:N:K" when withCount.
std::optional<Refusal> ParsePoint(const std::string& text, bool withCount);

} // namespace devsim
