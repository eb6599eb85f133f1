// SPDX-License-Identifier: Apache-2.0
// The station's record file on its own: stations killed while they write, records that cannot be
// written (a full disk, a folder that takes no file, a file removed), the lines kept meanwhile, a
// line a killed station left unfinished, and two stations appending to one file.

#include "station/RecordFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <thread>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace waypatch;

namespace {

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A record like the station's, `n` telling it apart; `padding` characters of cause make it long.
QJsonObject Line(int n, int padding = 0) {
    return {{QStringLiteral("n"), n},
            {QStringLiteral("outcome"), QStringLiteral("upgraded")},
            {QStringLiteral("cause"), QString(padding, QLatin1Char('x'))}};
}

// The file's lines: every whole one parsed (-1 for one that does not parse); whether the last line
// lacks its line end.
struct Lines {
    QList<int> numbers;
    int unparsed = 0;
    bool unfinished = false;
};

Lines Parse(const QByteArray& bytes) {
    Lines lines;
    QList<QByteArray> parts = bytes.split('\n');
    lines.unfinished = !parts.back().isEmpty();
    parts.removeLast();
    for (const QByteArray& part : parts) {
        const QJsonDocument doc = QJsonDocument::fromJson(part);
        if (!doc.isObject())
            ++lines.unparsed;
        lines.numbers << (doc.isObject() ? doc.object()[QStringLiteral("n")].toInt(-1) : -1);
    }
    return lines;
}

// A writer in a process of its own: it appends lines to `path` through RecordFile until it is
// killed or has written `count` lines. Its first act is to write a byte into `ready`, so that a kill
// can be timed from when the writer runs rather than from the fork, which a busy machine may put
// off for milliseconds. Held, it waits before anything for as long as `gate` stays open (a kill
// meanwhile finds it before it has done anything).
struct WriterProcess {
    pid_t pid = -1;
    int ready = -1; // read end: one byte once the writer runs
    int gate = -1;  // write end, when held: closing it lets the writer go

    // Whether the writer has begun; false when it ended first.
    bool WaitUntilRunning() const {
        char byte = 0;
        return ::read(ready, &byte, 1) == 1;
    }
    void CloseEnds() {
        for (int* fd : {&ready, &gate}) {
            if (*fd >= 0)
                ::close(*fd);
            *fd = -1;
        }
    }
};

WriterProcess Writer(const QString& path, int first, int count, const std::function<int(int)>& padding, bool held) {
    WriterProcess writer;
    int ready[2] = {-1, -1};
    int gate[2] = {-1, -1};
    if (::pipe(ready) != 0 || (held && ::pipe(gate) != 0))
        return writer;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(ready[0]);
        if (held) {
            char go = 0;
            ::close(gate[1]);
            if (::read(gate[0], &go, 1) != 1)
                ::_exit(2);
        }
        const char byte = 1;
        if (::write(ready[1], &byte, 1) != 1)
            ::_exit(2);
        RecordFile record;
        record.Open(path);
        for (int n = first; n < first + count; ++n)
            record.Append(Line(n, padding(n)));
        ::_exit(record.Healthy() ? 0 : 1);
    }
    ::close(ready[1]);
    writer.ready = ready[0];
    if (held) {
        ::close(gate[0]);
        writer.gate = gate[1];
    }
    writer.pid = pid;
    return writer;
}

class RecordFileTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
};

} // namespace

// Killed at random moments while it writes, again and again: every line the file holds is whole,
// and lines are never joined. The kernel may cut a write short when the process is killed between
// two pages of it; the next station to open the file cuts the piece away before it writes.
TEST_F(RecordFileTest, KilledWhileWritingLeavesOnlyWholeLines) {
    // Memory-backed where there is such a folder: writing then costs more than syncing, so the
    // kills land inside writes.
    QTemporaryDir shm(QStringLiteral("/dev/shm/waypatch-record-XXXXXX"));
    const QString path = (shm.isValid() ? shm.path() : dir.path()) + QStringLiteral("/record.jsonl");
    std::mt19937 random(20261215);
    // Lines of a few hundred bytes, as a station writes, and some of tens of kilobytes, which cross
    // many pages.
    const auto padding = [](int n) { return n % 4 == 0 ? 12000 + (n % 7) * 3000 : 300 + (n % 13) * 37; };
    // Kills go on until this many have found their writer after it had touched the file: on a busy
    // machine a writer may get no time at all before its kill, and such a kill tests nothing.
    const int goal = 200;
    const int maxRounds = 2000;
    int kills = 0;
    int inside = 0; // kills that came after their writer had changed the file
    int cutShort = 0;
    int next = 0;
    qint64 checked = 0; // the lines before are whole and stay as they are
    bool made = false;  // a writer has made the file
    int beforeFile = 0; // kills that came before any writer had made it
    for (int round = 0; inside < goal && round < maxRounds; ++round) {
        // The first writer is killed before it can have made the file (as on a busy machine, where
        // a kill can land before the first step); the others anywhere in their writing.
        const qint64 sizeBefore = QFileInfo(path).size(); // 0 while there is no file
        WriterProcess writer = Writer(path, next, 1000000, padding, round == 0);
        ASSERT_GT(writer.pid, 0);
        if (round > 0) {
            ASSERT_TRUE(writer.WaitUntilRunning()) << "round " << round << ": the writer ended before it began";
            std::this_thread::sleep_for(
                std::chrono::microseconds(std::uniform_int_distribution<int>(300, 3000)(random)));
        }
        ::kill(writer.pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(writer.pid, &status, 0), writer.pid);
        writer.CloseEnds();
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended on its own";
        ++kills;
        QFile file(path);
        if (!file.exists()) {
            // No record at all is a whole record, as long as no earlier writer had made one.
            ASSERT_FALSE(made) << "after kill " << kills << ": the record went away";
            ++beforeFile;
            next += 1000000;
            continue;
        }
        made = true;
        inside += file.size() != sizeBefore ? 1 : 0;
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        ASSERT_TRUE(file.seek(checked));
        const QByteArray tail = file.readAll();
        const Lines lines = Parse(tail);
        ASSERT_EQ(lines.unparsed, 0) << "after kill " << kills << ": a line joined with a piece of another";
        cutShort += lines.unfinished ? 1 : 0;
        checked += tail.lastIndexOf('\n') + 1;
        if (!lines.numbers.isEmpty())
            next = lines.numbers.back() + 1000000; // apart from what was written before
        else
            next += 1000000;
    }
    EXPECT_EQ(inside, goal) << "in " << kills << " kills only " << inside
                            << " came after their writer had written: the kills tested little";
    // The last station to open the record mends it.
    RecordFile record;
    ASSERT_TRUE(record.Open(path));
    ASSERT_TRUE(record.Append(Line(-2)));
    const QByteArray bytes = ReadAll(path);
    const Lines lines = Parse(bytes);
    EXPECT_EQ(lines.unparsed, 0);
    EXPECT_FALSE(lines.unfinished);
    // Each writer's lines are in order, with none missing between its first and its last.
    for (qsizetype i = 1; i + 1 < lines.numbers.size(); ++i) {
        const int step = lines.numbers[i] - lines.numbers[i - 1];
        EXPECT_TRUE(step == 1 || step > 1000)
            << "line " << i << ": " << lines.numbers[i - 1] << " then " << lines.numbers[i];
    }
    std::printf("%d kills (%d before the file was made, %d after their writer had written), %lld whole lines, "
                "%d writes cut short by a kill and mended\n",
                kills, beforeFile, inside, static_cast<long long>(lines.numbers.size()), cutShort);
}

// What a station finds where a killed one left off: a piece of a line goes, a whole record that
// only lacks its line end stays.
TEST_F(RecordFileTest, AnUnfinishedLastLineIsMendedBeforeTheNext) {
    const struct {
        const char* name;
        QByteArray before;
        QByteArray after; // once a station opened the file and appended {"n":9,…}
    } cases[] = {
        {"piece of a line", "{\"n\":1}\n{\"n\":2,\"out", "{\"n\":1}\n"},
        {"piece alone", "{\"n\":2,\"outcome\":\"upgr", ""},
        {"whole record without its end", "{\"n\":1}\n{\"n\":2}", "{\"n\":1}\n{\"n\":2}\n"},
        {"whole lines", "{\"n\":1}\n", "{\"n\":1}\n"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.before);
        file.close();
        RecordFile record;
        ASSERT_TRUE(record.Open(path)) << c.name;
        ASSERT_TRUE(record.Append({{QStringLiteral("n"), 9}})) << c.name;
        EXPECT_EQ(ReadAll(path), c.after + "{\"n\":9}\n") << c.name;
    }
}

// A record whose folder takes no file: the station says why, and the lines wait, in order, until
// it does. A folder's name taken by a regular file stops whoever runs the test, root included; a
// folder without the right to write stops everyone but root, so that case is left out for root.
TEST_F(RecordFileTest, ARecordThatCannotBeOpenedKeepsItsLines) {
    const struct {
        const char* name;
        std::function<bool(const QString&)> spoil;
        std::function<bool(const QString&)> mend;
    } cases[] = {
        {"folder taken by a file", [](const QString& f) { return QFile(f).open(QIODevice::WriteOnly); },
         [](const QString& f) { return QFile::remove(f) && QDir().mkpath(f); }},
        {"folder without the right to write",
         [](const QString& f) {
             return QDir().mkpath(f) && QFile::setPermissions(f, QFile::ReadOwner | QFile::ExeOwner);
         },
         [](const QString& f) {
             return QFile::setPermissions(f, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = dir.filePath(QString::fromLatin1(c.name));
        const QString path = folder + QStringLiteral("/day.jsonl");
        ASSERT_TRUE(c.spoil(folder));
        QFile probe(path);
        if (probe.open(QIODevice::WriteOnly)) {
            probe.remove();
            c.mend(folder);
            std::printf("left out \"%s\": this user writes there anyway\n", c.name);
            continue;
        }
        RecordFile record;
        EXPECT_FALSE(record.Open(path));
        EXPECT_TRUE(record.IsOpen()) << "the path is kept for the next try";
        EXPECT_FALSE(record.Error().isEmpty());
        EXPECT_FALSE(record.Append(Line(1)));
        EXPECT_FALSE(record.Append(Line(2)));
        EXPECT_FALSE(record.Retry());
        EXPECT_FALSE(record.Healthy());
        ASSERT_EQ(record.Pending().size(), 2);

        ASSERT_TRUE(c.mend(folder));
        EXPECT_TRUE(record.Retry());
        EXPECT_TRUE(record.Healthy());
        EXPECT_TRUE(record.Error().isEmpty());
        ASSERT_TRUE(record.Append(Line(3)));
        EXPECT_EQ(Parse(ReadAll(path)).numbers, (QList<int>{1, 2, 3}));
    }
}

// A record that goes away while the station runs (its folder removed, or its folder's name taken
// by a regular file): the file still open must not take the lines where nobody will find them.
// They wait, in order, and go to the file made anew once the folder is back: none lost, none
// twice.
TEST_F(RecordFileTest, ARecordThatGoesAwayKeepsItsLines) {
    const struct {
        const char* name;
        bool fileInItsPlace;
    } cases[] = {{"folder removed", false}, {"folder taken by a file", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = dir.filePath(QString::fromLatin1(c.name));
        const QString path = folder + QStringLiteral("/day.jsonl");
        ASSERT_TRUE(QDir().mkpath(folder));
        RecordFile record;
        ASSERT_TRUE(record.Open(path));
        ASSERT_TRUE(record.Append(Line(1)));

        ASSERT_TRUE(QDir(folder).removeRecursively());
        if (c.fileInItsPlace) {
            ASSERT_TRUE(QFile(folder).open(QIODevice::WriteOnly));
        }
        EXPECT_FALSE(record.Retry()) << "asked before a run: the record is gone";
        EXPECT_FALSE(record.Append(Line(2)));
        EXPECT_FALSE(record.Append(Line(3)));
        EXPECT_FALSE(record.Error().isEmpty());
        ASSERT_EQ(record.Pending().size(), 2);
        EXPECT_FALSE(record.Retry());

        QFile::remove(folder);
        ASSERT_TRUE(QDir().mkpath(folder));
        EXPECT_TRUE(record.Retry());
        EXPECT_TRUE(record.Healthy());
        ASSERT_TRUE(record.Append(Line(4)));
        EXPECT_EQ(Parse(ReadAll(path)).numbers, (QList<int>{2, 3, 4}));
    }
}

// A full disk takes no line: each is kept, and said once why.
TEST_F(RecordFileTest, AFullDiskKeepsEveryLine) {
    if (!QFile::exists(QStringLiteral("/dev/full")))
        GTEST_SKIP() << "no /dev/full here";
    RecordFile record;
    ASSERT_TRUE(record.Open(QStringLiteral("/dev/full"))) << "opened like any file: only writes fail";
    EXPECT_FALSE(record.Append(Line(1)));
    EXPECT_FALSE(record.Append(Line(2)));
    EXPECT_FALSE(record.Retry());
    EXPECT_EQ(record.Error(), QString::fromLocal8Bit(std::strerror(ENOSPC)));
    ASSERT_EQ(record.Pending().size(), 2);
    EXPECT_EQ(Parse(record.Pending()[0] + record.Pending()[1]).numbers, (QList<int>{1, 2}));
}

// The file removed while the station runs (its folder stays): the next line goes to a new file
// under the name, and asking before a run already makes that file.
TEST_F(RecordFileTest, AFileRemovedMeanwhileIsMadeAgain) {
    const QString path = dir.filePath(QStringLiteral("day.jsonl"));
    RecordFile record;
    ASSERT_TRUE(record.Open(path));
    ASSERT_TRUE(record.Append(Line(1)));
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_TRUE(record.Retry());
    EXPECT_TRUE(QFile::exists(path));
    ASSERT_TRUE(record.Append(Line(2)));
    EXPECT_EQ(Parse(ReadAll(path)).numbers, QList<int>{2});
    // Replaced by another file: that one gets the lines.
    ASSERT_TRUE(QFile::remove(path));
    QFile other(path);
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("{\"n\":7}\n");
    other.close();
    ASSERT_TRUE(record.Append(Line(3)));
    EXPECT_EQ(Parse(ReadAll(path)).numbers, (QList<int>{7, 3}));
}

// Two stations appending to one record at once: every line whole, none lost.
TEST_F(RecordFileTest, TwoStationsAppendingAtOnceLoseNoLine) {
    const QString path = dir.filePath(QStringLiteral("shared.jsonl"));
    const auto padding = [](int n) { return n % 5 == 0 ? 9000 : 400; };
    WriterProcess writers[] = {Writer(path, 0, 300, padding, false), Writer(path, 100000, 300, padding, false)};
    for (WriterProcess& writer : writers) {
        ASSERT_GT(writer.pid, 0);
        int status = 0;
        ASSERT_EQ(::waitpid(writer.pid, &status, 0), writer.pid);
        writer.CloseEnds();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const Lines lines = Parse(ReadAll(path));
    EXPECT_EQ(lines.unparsed, 0);
    EXPECT_FALSE(lines.unfinished);
    ASSERT_EQ(lines.numbers.size(), 600);
    QList<int> first, second;
    for (const int n : lines.numbers)
        (n < 100000 ? first : second) << n;
    ASSERT_EQ(first.size(), 300);
    for (int i = 0; i < 300; ++i) {
        EXPECT_EQ(first[i], i);
        EXPECT_EQ(second[i], 100000 + i);
    }
}
