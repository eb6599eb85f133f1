// SPDX-License-Identifier: Apache-2.0
// Frame building and checksums.

#include "link/Frames.h"

#include <gtest/gtest.h>

#include <vector>

using namespace waypatch;

namespace {
std::vector<std::uint8_t> Frame(std::vector<std::uint8_t> header, std::vector<std::uint8_t> payload) {
    std::vector<std::uint8_t> out(5 + payload.size());
    out.resize(std::size_t(BuildFrame(out.data(), header.data(), payload.data(), int(payload.size()))));
    return out;
}
} // namespace

TEST(Frames, WorkedExamples) {
    EXPECT_EQ(Frame({0x69, 0, 0, 0}, {0x56, 0x31, 0x30, 0x30}),
              (std::vector<std::uint8_t>{0x69, 0, 0, 0, 0x56, 0x31, 0x30, 0x30, 0xB0}));
    auto program = Frame({0x69, 0x01, 0x02, 0x01}, std::vector<std::uint8_t>(64, 0xFF));
    ASSERT_EQ(program.size(), 69u);
    EXPECT_EQ(program.back(), 0xD3);
    auto gps = Frame({0x69, 0x02, 0, 0}, std::vector<std::uint8_t>(256, 0));
    ASSERT_EQ(gps.size(), 261u);
    EXPECT_EQ(gps.back(), 0x95);
    const std::uint8_t finishHeader[4] = {0x69, 0x04, 0, 0};
    EXPECT_EQ(Checksum(finishHeader, nullptr, 0), kFinishFrame[4]);
}

TEST(Frames, EveryFrameSumsToZero) {
    const std::uint8_t header[4] = {0x69, 0x02, 0x34, 0x12};
    std::vector<std::uint8_t> payload(256);
    for (int seed = 0; seed < 50; ++seed) {
        for (std::size_t i = 0; i < payload.size(); ++i)
            payload[i] = std::uint8_t(i * 31 + seed * 7);
        unsigned sum = 0x69 + 0x02 + 0x34 + 0x12;
        for (auto b : payload)
            sum += b;
        EXPECT_EQ((sum + Checksum(header, payload.data(), 256)) & 0xFF, 0u);
    }
    // A frame whose bytes already sum to a multiple of 256 gets checksum 00.
    const std::uint8_t zeroHeader[4] = {0x69, 0x97, 0x00, 0x00};
    EXPECT_EQ(Checksum(zeroHeader, nullptr, 0), 0x00);
}
