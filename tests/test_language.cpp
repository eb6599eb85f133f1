// SPDX-License-Identifier: Apache-2.0
// Which language a user gets (the system's interface languages, the command's environment and
// --lang), and the catalogues built into the programs saying the texts in it.
#include "lang/Language.h"
#include "sysinfo/Causes.h"
#include "upgrade/Texts.h"

#include <gtest/gtest.h>

using waypatch::lang::Environment;
using Language = waypatch::lang::Language;
namespace lang = waypatch::lang;
namespace texts = waypatch::texts;

TEST(Language, InterfaceLanguagesMapByHandFirstOneDeciding) {
    const struct {
        QStringList names;
        Language want;
    } cases[] = {
        {{"zh-TW"}, Language::TraditionalChinese},
        {{"zh-Hant-HK", "zh-CN"}, Language::TraditionalChinese},
        // Qt's own lookup finds no zh_TW file for these and falls back to the source.
        {{"zh-HK"}, Language::TraditionalChinese},
        {{"zh-MO"}, Language::TraditionalChinese},
        {{"zh-Hant"}, Language::TraditionalChinese},
        {{"zh-CN", "zh-TW"}, Language::SimplifiedChinese},
        {{"zh-Hans-SG"}, Language::SimplifiedChinese},
        {{"zh-SG"}, Language::SimplifiedChinese},
        {{"zh"}, Language::SimplifiedChinese},
        {{"en-US", "zh-CN"}, Language::English},
        {{"de-DE", "zh-TW"}, Language::English},
        {{"C"}, Language::English},
        {{}, Language::English},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lang::FromUiLanguages(c.names), c.want) << c.names.join(',').toStdString();
}

TEST(Language, CommandReadsTheEnvironmentAsGettextDoes) {
    const struct {
        Environment env;
        Language want;
    } cases[] = {
        {{"", "", "", "zh_TW.UTF-8", {}}, Language::TraditionalChinese},
        {{"", "", "", "zh_HK.UTF-8", {}}, Language::TraditionalChinese},
        {{"", "", "", "zh_CN.GB18030", {}}, Language::SimplifiedChinese},
        {{"", "", "", "en_US.UTF-8", {}}, Language::English},
        {{"", "", "", "fr_FR.UTF-8", {}}, Language::English},
        // LC_ALL before LC_MESSAGES before LANG.
        {{"", "en_GB.UTF-8", "zh_TW.UTF-8", "zh_CN.UTF-8", {}}, Language::English},
        {{"", "", "zh_TW.UTF-8", "zh_CN.UTF-8", {}}, Language::TraditionalChinese},
        // LANGUAGE before all of them, its first language that has a catalogue...
        {{"fr:zh_TW:zh_CN", "", "", "en_US.UTF-8", {}}, Language::TraditionalChinese},
        {{"zh_CN", "en_US.UTF-8", "", "", {}}, Language::SimplifiedChinese},
        // ...but not when the locale is C.
        {{"zh_TW", "C", "", "", {}}, Language::English},
        {{"zh_TW", "", "", "POSIX", {}}, Language::English},
        {{"zh_TW", "", "", "C.UTF-8", {}}, Language::English},
        {{"zh_TW", "", "", "", {}}, Language::English},
        // Nothing set (Windows): the system's interface languages.
        {{"", "", "", "", {"zh-TW"}}, Language::TraditionalChinese},
        {{"", "", "", "", {"en-US"}}, Language::English},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lang::FromEnvironment(c.env), c.want)
            << c.env.language.toStdString() << '|' << c.env.lcAll.toStdString() << '|' << c.env.lcMessages.toStdString()
            << '|' << c.env.lang.toStdString();
}

TEST(Language, OptionTakesTheThreeCodesOnly) {
    EXPECT_EQ(lang::FromOption("zh_CN"), Language::SimplifiedChinese);
    EXPECT_EQ(lang::FromOption("zh-TW"), Language::TraditionalChinese);
    EXPECT_EQ(lang::FromOption("en"), Language::English);
    EXPECT_EQ(lang::FromOption("zh"), std::nullopt);
    EXPECT_EQ(lang::FromOption("fr"), std::nullopt);
    EXPECT_EQ(lang::FromOption(""), std::nullopt);
}

TEST(Language, InstalledCatalogueSaysTheTextsAndSwitchesBack) {
    // The source is the design's text, byte for byte.
    lang::Install(Language::SimplifiedChinese);
    EXPECT_EQ(lang::Tr(texts::kSuccessBox), QString::fromUtf8("恭喜你，升级成功了!"));
    lang::Install(Language::TraditionalChinese);
    EXPECT_EQ(lang::Tr(texts::kSuccessBox), QString::fromUtf8("恭喜你，升級成功了!"));
    EXPECT_EQ(lang::Tr(texts::kNoPortLog), QString::fromUtf8("裝置無法連線\r\n"));
    lang::Install(Language::English);
    EXPECT_EQ(lang::Tr(texts::kSuccessBox), QStringLiteral("Congratulations, the upgrade succeeded!"));
    EXPECT_EQ(lang::Installed(), Language::English);
    // Fixed English whatever is installed.
    lang::Install(Language::TraditionalChinese);
    EXPECT_EQ(lang::English(texts::kFailedLog), QStringLiteral("Upgrade failed"));
    lang::Install(Language::SimplifiedChinese);
    EXPECT_EQ(lang::Tr(texts::kSuccessBox), QString::fromUtf8("恭喜你，升级成功了!"));
    EXPECT_EQ(lang::English(texts::kFailedLog), QStringLiteral("Upgrade failed"));
}

// A window says a cause in its language; the record keeps its Chinese as written, and its
// English, whatever the window speaks.
TEST(Language, CausesShownInTheWindowsLanguageRecordedAsWritten) {
    waypatch::RunEnd end{waypatch::RunOutcome::Refused, {}};
    end.facts.com = 3;
    end.facts.port = QStringLiteral("/dev/ttyUSB0");
    end.facts.phase = waypatch::Phase::Gps;
    end.facts.block = 4;
    end.facts.blocks = 94;
    const QString chinese = QString::fromUtf8("COM3（/dev/ttyUSB0）上的设备 4 次拒收GPS数据第 5/94 块");
    const QString english = QStringLiteral("COM3 /dev/ttyUSB0: the device refused GPS data block 5 of 94 four times");
    const struct {
        Language language;
        QString shown;
    } cases[] = {
        {Language::SimplifiedChinese, chinese},
        {Language::TraditionalChinese, QString::fromUtf8("COM3（/dev/ttyUSB0）上的裝置 4 次拒收GPS資料第 5/94 塊")},
        {Language::English, QStringLiteral("COM3 (/dev/ttyUSB0): the device refused GPS data, block 5/94 four times")},
    };
    for (const auto& c : cases) {
        lang::Install(c.language);
        EXPECT_EQ(waypatch::CauseText(end, waypatch::Language::Shown).toStdString(), c.shown.toStdString());
        EXPECT_EQ(waypatch::CauseText(end, waypatch::Language::Chinese), chinese);
        EXPECT_EQ(waypatch::CauseText(end), english);
    }
    lang::Install(Language::SimplifiedChinese);
}

TEST(Language, NoDeviceCauseNamesEachPortInTheWindowsLanguage) {
    waypatch::RunEnd end{waypatch::RunOutcome::NoDevice, {}};
    end.facts.attempts = {{1, QStringLiteral("/dev/ttyUSB0"), waypatch::PortTrial::Opened, false},
                          {2, QStringLiteral("/dev/ttyUSB1"), waypatch::PortTrial::Missing, false}};
    // The record's, whatever the window speaks: the English translations are the English records
    // always had.
    for (Language language : {Language::English, Language::TraditionalChinese, Language::SimplifiedChinese}) {
        lang::Install(language);
        EXPECT_EQ(waypatch::CauseText(end, waypatch::Language::English, std::nullopt).toStdString(),
                  "no device answered: COM1 /dev/ttyUSB0: no answer; COM2 /dev/ttyUSB1: no such port");
        EXPECT_EQ(waypatch::CauseText(end, waypatch::Language::Chinese, std::nullopt),
                  QString::fromUtf8("COM1（/dev/ttyUSB0）没有应答；COM2（/dev/ttyUSB1）没有这个串口"));
    }
    lang::Install(Language::English);
    EXPECT_EQ(waypatch::CauseText(end, waypatch::Language::Shown, std::nullopt).toStdString(),
              "COM1 (/dev/ttyUSB0): no answer; COM2 (/dev/ttyUSB1): no such port");
    lang::Install(Language::TraditionalChinese);
    EXPECT_EQ(waypatch::CauseText(end, waypatch::Language::Shown, std::nullopt),
              QString::fromUtf8("COM1（/dev/ttyUSB0）沒有回應；COM2（/dev/ttyUSB1）沒有這個序列埠"));
    lang::Install(Language::SimplifiedChinese);
    EXPECT_EQ(waypatch::CauseText(end, waypatch::Language::Shown, std::nullopt),
              QString::fromUtf8("COM1（/dev/ttyUSB0）没有应答；COM2（/dev/ttyUSB1）没有这个串口"));
}

// With no port at all the command names its own ways to one, a window what to plug in; the record
// keeps the command's English and the window's Chinese.
TEST(Language, NoPortAtAllIsTheCommandsAdviceOrTheWindows) {
    const waypatch::RunEnd end{waypatch::RunOutcome::NoDevice, {}};
    const QString english =
        QStringLiteral("there is no serial port to try (see waypatch-cli ports, or give one with -p)");
    const QString chinese = QString::fromUtf8("电脑上没有串口：请插好 USB 串口线，并确认已装好驱动");
    const struct {
        Language installed;
        waypatch::Language asked;
        QString said;
    } cases[] = {
        {Language::TraditionalChinese, waypatch::Language::Command,
         QString::fromUtf8("沒有可以嘗試的序列埠（見 waypatch-cli ports，或用 -p 給出一個）")},
        {Language::SimplifiedChinese, waypatch::Language::Command,
         QString::fromUtf8("没有可以尝试的串口（见 waypatch-cli ports，或用 -p 给出一个）")},
        {Language::SimplifiedChinese, waypatch::Language::Shown, chinese},
        {Language::English, waypatch::Language::Shown,
         QStringLiteral("This computer has no serial port: plug the USB-serial cable in and make sure its driver is "
                        "installed")},
        {Language::TraditionalChinese, waypatch::Language::English, english},
        {Language::English, waypatch::Language::Chinese, chinese},
    };
    for (const auto& c : cases) {
        lang::Install(c.installed);
        EXPECT_EQ(waypatch::CauseText(end, c.asked, std::nullopt).toStdString(), c.said.toStdString())
            << lang::Code(c.installed).toStdString() << " " << int(c.asked);
    }
    lang::Install(Language::SimplifiedChinese);
}
