// SPDX-License-Identifier: Apache-2.0
// The shop's records read together: several PCs' folders with copies of the same file, damaged
// lines, several days and a range of them; the spreadsheet made from them, read back as Excel
// reads it.

#include "PackageFile.h"
#include "station/RecordCsv.h"
#include "station/RecordReport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace waypatch;

namespace {

// A record line of `day` at noon UTC: the same day on any shop's clock from UTC-11 to UTC+11.
QByteArray Line(const char* day, const char* minute, const char* outcome, const char* extra = "") {
    return QByteArray(R"({"time":")") + day + "T12:" + minute + R"(:00.000Z","outcome":")" + outcome + '"' + extra +
           "}\n";
}

// One CSV file as rows of cells: quotes and doubled quotes undone, rows split at CRLF outside
// quotes.
QList<QStringList> ParseCsv(const QString& text) {
    QList<QStringList> rows;
    QStringList row;
    QString cell;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                cell += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                cell += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            row << cell;
            cell.clear();
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            row << cell;
            rows << row;
            row.clear();
            cell.clear();
            ++i;
        } else {
            cell += c;
        }
    }
    EXPECT_TRUE(cell.isEmpty() && row.isEmpty()) << "the last row has no line end";
    return rows;
}

class RecordReport : public ::testing::Test {
protected:
    void SetUp() override {
        const QByteArray sha = R"(,"package_sha256":"863db3f0675c302f527f")";
        // PC1: two days, one line cut short by a crash.
        const QByteArray pc1 = R"(,"station":"PC1","operator":"张三","package_version":"V200")" + sha;
        const QByteArray day14 =
            Line("2026-12-14", "01", "upgraded", pc1 + R"(,"version_after":"V200","port":"=cmd")") +
            Line("2026-12-14", "02", "refused",
                 pc1 + R"(,"cause":"COM3: refused","cause_zh":"COM3 上的设备 4 次拒收程序数据第 2/8 块")") +
            R"({"time":"2026-12-14T12:03:00.000Z","outc)"
            "\n";
        ASSERT_TRUE(Write("pc1/2026-12-14.jsonl", day14));
        ASSERT_TRUE(Write("pc1/2026-12-15.jsonl",
                          Line("2026-12-15", "01", "upgraded", R"(,"station":"PC1","operator":"李四")" + sha) +
                              Line("2026-12-15", "02", "up-to-date", R"(,"station":"PC1","operator":"李四")" + sha)));
        // PC2 wrote its lines before PCs, operators and Chinese causes were recorded.
        ASSERT_TRUE(Write("pc2/2026-12-15.jsonl",
                          Line("2026-12-15", "03", "upgraded", R"(,"package_sha256":"aaaa","version_after":"V300")") +
                              Line("2026-12-15", "04", "port-lost",
                                   R"(,"package_sha256":"aaaa","cause":"COM4 went away during GPS data block 4")") +
                              "not json at all\n"));
        ASSERT_TRUE(Write("pc2/2026-12-16.jsonl", Line("2026-12-16", "00", "interrupted")));
        // PC1's first day copied to the shared folder as well, and a file that is no record.
        ASSERT_TRUE(Write("shared/pc1-copy/2026-12-14.jsonl", day14));
        ASSERT_TRUE(Write("shared/readme.txt", Line("2026-12-14", "09", "upgraded")));
    }

    bool Write(const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        return WriteFile(path, bytes);
    }

    QStringList All() {
        QString error;
        const auto files = RecordFiles({dir.filePath("pc1"), dir.filePath("pc2"), dir.filePath("shared")}, &error);
        EXPECT_TRUE(files.has_value()) << error.toStdString();
        return files.value_or(QStringList());
    }

    QTemporaryDir dir;
};

TEST_F(RecordReport, SeveralFoldersWithCopiesCountEachLineOnce) {
    const QStringList files = All();
    EXPECT_EQ(files.size(), 5) << files.join(' ').toStdString(); // the .txt is not a record file
    const RecordSet set = ReadRecords(files, {});
    EXPECT_EQ(set.files, 5);
    EXPECT_EQ(set.lines, 12);
    EXPECT_EQ(set.duplicates, 3); // the copied file's two records and its cut line
    EXPECT_EQ(set.unreadable, 2); // the cut line once, and "not json at all"
    EXPECT_EQ(set.outside, 0);
    ASSERT_EQ(set.records.size(), 7);
    for (qsizetype i = 1; i < set.records.size(); ++i)
        EXPECT_LE(RecordTime(set.records[i - 1]), RecordTime(set.records[i])) << "not in time order at " << i;

    const Report report = Summarize(set.records);
    ASSERT_EQ(report.days.size(), 3);
    EXPECT_EQ(report.total.all.devices, 7);

    const DaySummary& d14 = report.days[0];
    EXPECT_EQ(d14.day, QDate(2026, 12, 14));
    EXPECT_EQ(d14.all.devices, 2);
    EXPECT_EQ(d14.all.outcomes.value("upgraded"), 1);
    EXPECT_EQ(d14.all.outcomes.value("refused"), 1);
    ASSERT_EQ(d14.benches.size(), 1);
    EXPECT_EQ(d14.benches[0].station, "PC1");
    EXPECT_EQ(d14.benches[0].operatorName, QStringLiteral("张三"));
    ASSERT_EQ(d14.packages.size(), 1);
    EXPECT_EQ(d14.packages[0].version, "V200");

    const DaySummary& d15 = report.days[1];
    EXPECT_EQ(d15.all.devices, 4);
    EXPECT_EQ(d15.all.Shown(ShownOutcome::Upgraded), 2);
    EXPECT_EQ(d15.all.Shown(ShownOutcome::UpToDate), 1);
    EXPECT_EQ(d15.all.Shown(ShownOutcome::Unplugged), 1);
    // The old lines are one bench of their own, without a PC or an operator.
    ASSERT_EQ(d15.benches.size(), 2);
    EXPECT_EQ(d15.benches[0].station, "");
    EXPECT_EQ(d15.benches[0].tally.devices, 2);
    EXPECT_EQ(d15.benches[1].operatorName, QStringLiteral("李四"));
    // By package: an old line's package version comes from a device it upgraded.
    ASSERT_EQ(d15.packages.size(), 2);
    EXPECT_EQ(d15.packages[0].tally.devices, 2);
    EXPECT_EQ(d15.packages[1].sha256, "aaaa");
    EXPECT_EQ(d15.packages[1].version, "V300");
    // Each device in the hour it finished, on this computer's clock.
    const int hour = QDateTime::fromString("2026-12-15T12:00:00Z", Qt::ISODate).toLocalTime().time().hour();
    EXPECT_EQ(d15.hours[std::size_t(hour)][std::size_t(ShownOutcome::Upgraded)], 2);

    EXPECT_EQ(report.days[2].all.outcomes.value("interrupted"), 1);
}

TEST_F(RecordReport, DaysFromAndToIncludeBothEnds) {
    const QStringList files = All();
    const struct {
        QDate from, to;
        int records, outside;
    } cases[] = {
        {QDate(2026, 12, 15), QDate(2026, 12, 15), 4, 3},
        {QDate(2026, 12, 14), QDate(2026, 12, 15), 6, 1},
        {QDate(2026, 12, 15), QDate(), 5, 2},
        {QDate(), QDate(2026, 12, 14), 2, 5},
        {QDate(2026, 12, 17), QDate(), 0, 7},
    };
    for (const auto& c : cases) {
        const RecordSet set = ReadRecords(files, {c.from, c.to});
        EXPECT_EQ(set.records.size(), c.records)
            << c.from.toString().toStdString() << " " << c.to.toString().toStdString();
        EXPECT_EQ(set.outside, c.outside);
        for (const QJsonObject& r : set.records)
            EXPECT_TRUE((DayRange{c.from, c.to}.Contains(RecordTime(r).date())));
    }
}

TEST_F(RecordReport, LinesNotYetWrittenJoinTheFilesOnce) {
    const QByteArray waiting = Line("2026-12-16", "30", "upgraded");
    const RecordSet set = ReadRecords({dir.filePath("pc2/2026-12-16.jsonl")}, {}, {waiting, waiting});
    EXPECT_EQ(set.records.size(), 2);
    EXPECT_EQ(set.duplicates, 1);
}

TEST_F(RecordReport, APathThatIsNotThereOrADayThatIsNotADate) {
    QString error;
    EXPECT_FALSE(RecordFiles({dir.filePath("pc1"), dir.filePath("pc9")}, &error));
    EXPECT_TRUE(error.contains(dir.filePath("pc9"))) << error.toStdString();
    EXPECT_EQ(ParseDay("2026-12-15"), QDate(2026, 12, 15));
    for (const char* wrong : {"2026-13-01", "2026-02-30", "15.12.2026", "", "2026-12-15x", "yesterday"})
        EXPECT_FALSE(ParseDay(QString::fromUtf8(wrong))) << wrong;
}

TEST_F(RecordReport, TheSpreadsheetReadsBackInChineseAndGuarded) {
    const RecordSet set = ReadRecords(All(), {});
    const QByteArray csv = RecordsAsCsv(set.records);
    ASSERT_TRUE(csv.startsWith("\xEF\xBB\xBF")) << "no byte order mark: Excel would not read it as UTF-8";
    const QList<QStringList> rows = ParseCsv(QString::fromUtf8(csv.mid(3)));
    ASSERT_EQ(rows.size(), 8);
    const QStringList header = rows[0];
    EXPECT_EQ(
        header.join(','),
        QStringLiteral("时间,电脑,操作员,端口,USB序列号,结果,失败类型,升级前版本,升级后版本,停在数据段,停在块,"
                       "已确认字节数,已确认块数,重发次数,用时（秒）,提示,原因,升级文件,升级文件版本,升级文件SHA-256"));
    for (const QStringList& row : rows)
        ASSERT_EQ(row.size(), header.size()) << row.join(',').toStdString();
    const auto cell = [&](int row, const char* title) { return rows[row][header.indexOf(QString::fromUtf8(title))]; };

    // Rows in time order: the 14th's upgraded and refused, the 15th's four, the 16th's one.
    EXPECT_EQ(cell(1, "结果"), QStringLiteral("升级成功"));
    EXPECT_EQ(cell(1, "电脑"), "PC1");
    EXPECT_EQ(cell(1, "操作员"), QStringLiteral("张三"));
    EXPECT_EQ(cell(1, "端口"), "'=cmd") << "a cell a spreadsheet would run as a formula";
    EXPECT_EQ(cell(2, "结果"), QStringLiteral("升级失败"));
    EXPECT_EQ(cell(2, "失败类型"), QStringLiteral("设备拒收数据"));
    EXPECT_EQ(cell(2, "原因"), QStringLiteral("COM3 上的设备 4 次拒收程序数据第 2/8 块")) << "the tile's words";
    EXPECT_EQ(cell(6, "结果"), QStringLiteral("已拔出"));
    EXPECT_EQ(cell(6, "失败类型"), QStringLiteral("串口线被拔出"));
    EXPECT_EQ(cell(6, "原因"), "COM4 went away during GPS data block 4") << "an old line keeps the cause it has";
    EXPECT_EQ(cell(7, "结果"), QStringLiteral("已中断"));
    EXPECT_TRUE(cell(7, "失败类型").isEmpty());
}

TEST(RecordWords, EveryOutcomeInTheTilesWordsWithItsKindApart) {
    const struct {
        const char* key;
        const char* words;
        const char* kind;
    } cases[] = {
        {"upgraded", "升级成功", ""},
        {"up-to-date", "已是最新版本", ""},
        {"no-device", "升级失败", "设备无法连线"},
        {"no-response", "升级失败", "设备没有响应"},
        {"refused", "升级失败", "设备拒收数据"},
        {"port-lost", "已拔出", "串口线被拔出"},
        {"interrupted", "已中断", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OutcomeWords(QString::fromLatin1(c.key)), QString::fromUtf8(c.words)) << c.key;
        EXPECT_EQ(FailureKindWords(QString::fromLatin1(c.key)), QString::fromUtf8(c.kind)) << c.key;
    }
}

} // namespace
