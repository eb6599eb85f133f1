// SPDX-License-Identifier: Apache-2.0
#pragma once
// Shared by the fuzz targets: the texts a run may show, and a hard check that aborts on failure
// so libFuzzer records the input.

#include "upgrade/Texts.h"

#include <QString>
#include <QStringList>

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(cond)                                                                                               \
    do {                                                                                                               \
        if (!(cond)) {                                                                                                 \
            std::fprintf(stderr, "check failed: %s (%s:%d)\n", #cond, __FILE__, __LINE__);                             \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (0)

inline bool IsKnownBoxText(const QString& text) {
    using namespace waypatch::texts;
    for (const char* t : {kOpenFailed, kFileTooSmall, kFileDamaged, kUnsignedBox, kSignatureUnreadableBox,
                          kUnknownKeyBox, kFileChangedBox, kCommentChangedBox, kBusySelecting, kUpToDateBox,
                          kNoPortAtPress, kNoFurtherPort, kNoResponseBox, kFailedBox, kSuccessBox})
        if (text == QString::fromUtf8(t))
            return true;
    return false;
}
