// SPDX-License-Identifier: Apache-2.0
#pragma once
// The programs' texts are UTF-8 literals; tests compare them as QStrings.

#include <QString>

inline QString U(const char* utf8) {
    return QString::fromUtf8(utf8);
}
