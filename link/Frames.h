// SPDX-License-Identifier: Apache-2.0
#pragma once
// Frames sent to the device: 4-byte header, payload, 1-byte checksum. All bytes of a frame add
// up to 0 modulo 256.
//
//   version query  69 00 00 00  + 4 version bytes    9 bytes   reply: 00 v1 v2 v3 v4
//   program block  69 01 lo hi  + 64 bytes          69 bytes   reply: 01
//   GPS block      69 02 lo hi  + 256 bytes        261 bytes   reply: 02
//   finish         69 04 00 00                       5 bytes   (checksum 93, no reply)
// lo hi: block index, 16 bits, least significant byte first. Any other first reply byte refuses.

#include <array>
#include <cstdint>

namespace waypatch {

inline constexpr std::uint8_t kFrameStart = 0x69;
inline constexpr int kFrameBufferSize = 261;
inline constexpr int kVersionReplyLength = 5;
inline constexpr std::array<std::uint8_t, 5> kFinishFrame{0x69, 0x04, 0x00, 0x00, 0x93};

// 0 - (sum of the header and the payload bytes), modulo 256.
std::uint8_t Checksum(const std::uint8_t* header4, const std::uint8_t* payload, int length);

// Header + payload + checksum into out (at least 5 + length bytes); returns the frame length.
int BuildFrame(std::uint8_t* out, const std::uint8_t* header4, const std::uint8_t* payload, int length);

} // namespace waypatch
