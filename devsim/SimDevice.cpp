// SPDX-License-Identifier: Apache-2.0
#include "devsim/SimDevice.h"

#include <algorithm>
#include <cstdio>
#include <numeric>

namespace devsim {

namespace {

constexpr std::uint8_t kStart = 0x69;

// Frame length by kind (header byte 1); 0 for a kind the device does not know.
std::size_t FrameLengthOf(std::uint8_t kind) {
    switch (kind) {
    case 0x00:
        return 9;
    case 0x01:
        return 69;
    case 0x02:
        return 261;
    case 0x04:
        return 5;
    default:
        return 0;
    }
}

const char* KindName(std::uint8_t kind) {
    switch (kind) {
    case 0x00:
        return "version";
    case 0x01:
        return "program";
    case 0x02:
        return "gps";
    case 0x04:
        return "finish";
    default:
        return "unknown";
    }
}

std::string Hex(const std::vector<std::uint8_t>& bytes) {
    if (bytes.empty())
        return "none";
    std::string out;
    char buf[4];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(buf, sizeof buf, i ? " %02x" : "%02x", bytes[i]);
        out += buf;
    }
    return out;
}

} // namespace

SimDevice::SimDevice(Options options, std::function<void(const std::string&)> log)
    : m_options(std::move(options)), m_log(std::move(log)) {
    m_options.version.resize(4, 0);
}

void SimDevice::Log(const std::string& line) {
    if (m_log)
        m_log(line);
}

std::vector<Event> SimDevice::Receive(const std::uint8_t* data, std::size_t size, Clock::time_point now) {
    std::vector<Event> events;
    if (size == 0)
        return events;
    if (m_pending.empty())
        m_pendingSince = now;
    m_pending.insert(m_pending.end(), data, data + size);

    while (!m_pending.empty()) {
        const bool badStart = m_pending[0] != kStart;
        if (!badStart && m_pending.size() < 2)
            break;
        const std::size_t length = badStart ? 0 : FrameLengthOf(m_pending[1]);
        if (badStart || length == 0) {
            // No frame can be cut out of these bytes: refuse once and drop all of them, so the
            // host's resend starts on a clean line.
            Event event;
            event.frameLength = m_pending.size();
            event.firstByte = m_pendingSince;
            char line[96];
            std::snprintf(line, sizeof line, "bad %s=0x%02x length=%zu checksum=-", badStart ? "start" : "kind",
                          badStart ? m_pending[0] : m_pending[1], m_pending.size());
            m_pending.clear();
            events.push_back(Answer(event, {kRefusal}, line));
            break;
        }
        if (m_pending.size() < length)
            break;
        const std::vector<std::uint8_t> frame(m_pending.begin(), m_pending.begin() + std::ptrdiff_t(length));
        m_pending.erase(m_pending.begin(), m_pending.begin() + std::ptrdiff_t(length));
        events.push_back(OnFrame(frame, m_pendingSince));
        m_pendingSince = now;
    }
    return events;
}

void SimDevice::DropStale(Clock::time_point olderThan) {
    if (m_pending.empty() || m_pendingSince >= olderThan)
        return;
    char line[80];
    std::snprintf(line, sizeof line, "incomplete %s length=%zu reply=none (dropped)",
                  m_pending.size() > 1 ? KindName(m_pending[1]) : "frame", m_pending.size());
    Log(line);
    m_pending.clear();
}

Event SimDevice::Answer(Event event, std::vector<std::uint8_t> reply, const std::string& line) {
    if (m_options.mute || m_bSilent) {
        event.kind = Event::Kind::Silent;
        Log(line + " reply=none (silent)");
        return event;
    }
    event.kind = Event::Kind::Reply;
    std::string note;
    if (m_options.splitVersion && reply.size() == 5) {
        event.secondPiece.assign(reply.begin() + 3, reply.end());
        reply.resize(3);
        note = " (split 3+2)";
    }
    event.reply = std::move(reply);
    std::vector<std::uint8_t> whole = event.reply;
    whole.insert(whole.end(), event.secondPiece.begin(), event.secondPiece.end());
    Log(line + " reply=" + Hex(whole) + note);
    return event;
}

Event SimDevice::OnFrame(const std::vector<std::uint8_t>& frame, Clock::time_point firstByte) {
    Event event;
    event.frameLength = frame.size();
    event.firstByte = firstByte;
    const std::uint8_t kind = frame[1];
    const unsigned index = unsigned(frame[2]) | (unsigned(frame[3]) << 8);
    const bool checksumOk = std::accumulate(frame.begin(), frame.end(), 0u) % 256 == 0;

    char line[128];
    std::snprintf(line, sizeof line, "%s index=%u length=%zu checksum=%s", KindName(kind), index, frame.size(),
                  checksumOk ? "ok" : "bad");
    if (!checksumOk)
        return Answer(event, {kRefusal}, line);

    switch (kind) {
    case 0x00: {
        // A version query opens a new run: the sections are sent again from their first block.
        m_program.count = 0;
        m_gps.count = 0;
        m_bFinished = false;
        m_offered.assign(frame.begin() + 4, frame.begin() + 8);
        std::vector<std::uint8_t> reply{std::uint8_t(m_options.wrongVersionReply ? 0x01 : 0x00)};
        reply.insert(reply.end(), m_options.version.begin(), m_options.version.end());
        return Answer(event, reply, line);
    }
    case 0x01:
        return OnBlock(m_program, Section::Program, frame, event);
    case 0x02:
        return OnBlock(m_gps, Section::Gps, frame, event);
    default: // 0x04
        m_bFinished = true;
        if (!m_options.keepVersion && !m_offered.empty())
            m_options.version = m_offered;
        event.kind = Event::Kind::Finish;
        Log(std::string(line) + " reply=none");
        return event;
    }
}

bool SimDevice::TakeFault(std::vector<std::pair<std::int64_t, int>>& given, const std::vector<Refusal>& faults,
                          Section which, std::int64_t block) {
    int wanted = 0;
    for (const Refusal& r : faults)
        if (r.at.section == which && r.at.block == block)
            wanted += r.times;
    if (wanted == 0)
        return false;
    auto it = std::find_if(given.begin(), given.end(), [block](const auto& entry) { return entry.first == block; });
    if (it == given.end())
        it = given.insert(given.end(), {block, 0});
    if (it->second >= wanted)
        return false;
    ++it->second;
    return true;
}

Event SimDevice::OnBlock(SectionState& section, Section which, const std::vector<std::uint8_t>& frame, Event event) {
    const unsigned index = unsigned(frame[2]) | (unsigned(frame[3]) << 8);
    const bool resend = section.count > 0 && index == unsigned((section.count - 1) & 0xFFFF);
    const bool next = index == unsigned(section.count & 0xFFFF);
    const std::int64_t block = resend ? section.count - 1 : section.count;

    char line[160];
    std::snprintf(line, sizeof line, "%s index=%u block=%lld length=%zu checksum=ok%s",
                  which == Section::Program ? "program" : "gps", index, static_cast<long long>(block), frame.size(),
                  resend ? " resend" : "");
    if (!resend && !next) {
        std::snprintf(line, sizeof line, "%s index=%u length=%zu checksum=ok unexpected-index(expected=%u)",
                      which == Section::Program ? "program" : "gps", index, frame.size(),
                      unsigned(section.count & 0xFFFF));
        return Answer(event, {kRefusal}, line);
    }
    if (m_options.hangupAt && m_options.hangupAt->section == which && m_options.hangupAt->block == block) {
        event.kind = Event::Kind::Hangup;
        Log(std::string(line) + " reply=none (hang-up)");
        return event;
    }
    if (m_options.silentFrom && m_options.silentFrom->section == which && block >= m_options.silentFrom->block)
        m_bSilent = true;
    if (m_bSilent || m_options.mute)
        return Answer(event, {}, line);
    if (TakeFault(section.ignored, m_options.ignores, which, block)) {
        event.kind = Event::Kind::Silent;
        Log(std::string(line) + " reply=none (ignored on demand)");
        return event;
    }
    if (TakeFault(section.refused, m_options.refusals, which, block))
        return Answer(event, {kRefusal}, std::string(line) + " refused-on-demand");
    for (const Delay& d : m_options.delays)
        if (d.at.section == which && d.at.block == block)
            event.delay = std::chrono::milliseconds(d.ms);

    const std::size_t size = std::size_t(section.blockSize);
    const std::size_t at = std::size_t(block) * size;
    if (section.image.size() < at + size)
        section.image.resize(at + size, 0xFF);
    std::copy(frame.begin() + 4, frame.begin() + 4 + std::ptrdiff_t(size), section.image.begin() + std::ptrdiff_t(at));
    if (!resend)
        section.count += 1;
    return Answer(event, {frame[1]}, line);
}

std::optional<Refusal> ParsePoint(const std::string& text, bool withCount) {
    const auto colon = text.find(':');
    if (colon == std::string::npos)
        return std::nullopt;
    const std::string name = text.substr(0, colon);
    Refusal r;
    if (name == "program")
        r.at.section = Section::Program;
    else if (name == "gps")
        r.at.section = Section::Gps;
    else
        return std::nullopt;
    const std::string rest = text.substr(colon + 1);
    long long block = -1;
    int times = 0;
    int used = 0;
    const int matched = withCount ? std::sscanf(rest.c_str(), "%lld:%d%n", &block, &times, &used)
                                  : std::sscanf(rest.c_str(), "%lld%n", &block, &used);
    if (matched != (withCount ? 2 : 1) || std::size_t(used) != rest.size() || block < 0 || (withCount && times < 1))
        return std::nullopt;
    r.at.block = block;
    r.times = times;
    return r;
}

} // namespace devsim
