// SPDX-License-Identifier: Apache-2.0
#include "link/Frames.h"

#include <cstring>

namespace waypatch {

std::uint8_t Checksum(const std::uint8_t* header4, const std::uint8_t* payload, int length) {
    unsigned sum = 0;
    for (int i = 0; i < 4; ++i)
        sum += header4[i];
    for (int i = 0; i < length; ++i)
        sum += payload[i];
    return std::uint8_t(0u - sum);
}

int BuildFrame(std::uint8_t* out, const std::uint8_t* header4, const std::uint8_t* payload, int length) {
    std::memcpy(out, header4, 4);
    std::memcpy(out + 4, payload, std::size_t(length));
    out[4 + length] = Checksum(header4, payload, length);
    return 5 + length;
}

} // namespace waypatch
