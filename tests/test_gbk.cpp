// SPDX-License-Identifier: Apache-2.0
// Version texts are GBK. They must decode without ICU (Qt for Windows often has none): this test
// runs on Linux and, cross-built, under wine.

#include "package/Package.h"

#include <gtest/gtest.h>

using namespace waypatch;

TEST(DecodeGbk, ChineseAndAsciiVersionTexts) {
    const struct {
        QByteArray bytes;
        const char* text; // UTF-8
    } cases[] = {
        {"V200", "V200"},
        {"", ""},
        {"\xD0\xC2\xB0\xE6", "新版"},
        {"V2\xB0\xE6", "V2版"},
        {"\xC9\xFD\xBC\xB6", "升级"},
        {"\xB0\xE6\x31", "版1"},
        {"\x81\x40", "丂"}, // a GBK extension character, outside GB2312
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodeGbk(c.bytes), QString::fromUtf8(c.text)) << c.bytes.toHex(' ').constData();
}

TEST(DecodeGbk, ALeadByteCutOffAtTheEndKeepsWhatCameBefore) {
    const QString text = DecodeGbk("V1\xB0");
    ASSERT_EQ(text.size(), 3);
    EXPECT_EQ(text.left(2), QStringLiteral("V1"));
    EXPECT_NE(text[2], QLatin1Char('\xB0')); // not read as Latin-1
}
