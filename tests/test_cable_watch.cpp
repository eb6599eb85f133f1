// SPDX-License-Identifier: Apache-2.0
// A cable's far end asked again and again: only a whole version reply to the question just asked
// says that a device is there. A boot banner, a refusal, a reply of another kind, half a reply or
// the rest of an earlier one are no device; the same watch then hears a real one.

#include "CueDevice.h"
#include "station/CableWatch.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

using namespace waypatch;

namespace {

const VersionBytes kOffered{'V', '2', '0', '0'};
constexpr int kAskMs = 150;

struct Heard {
    explicit Heard(CableWatcher& watch) {
        QObject::connect(&watch, &CableWatcher::answered, [this](const QByteArray& v) { versions << v; });
        QObject::connect(&watch, &CableWatcher::silent, [this] { ++silences; });
        QObject::connect(&watch, &CableWatcher::lost, [this] { ++losses; });
    }
    QList<QByteArray> versions;
    int silences = 0;
    int losses = 0;
};

} // namespace

TEST(CableWatch, OnlyAWholeVersionReplyIsADevice) {
    const QByteArray reply = CueDevice::VersionReply("V100");
    const struct {
        const char* name;
        QByteArray first; // written after the first question
        QByteArray later; // written after each later one
    } cases[] = {
        {"a boot banner", "M1 boot 2.31\r\nGPS init...\r\n", "GPS init...\r\n"},
        {"a refusal", "\xEE", "\xEE"},
        {"a reply of another kind (01)", "\x01V100", "\x01V100"},
        {"three bytes of a version reply", reply.left(3), reply.left(3)},
        {"a version reply's rest after the next question", reply.left(3), reply.mid(3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CueDevice device;
        ASSERT_TRUE(device.IsOpen());
        CableWatcher watch(device.Path(), kAskMs);
        Heard heard(watch);
        watch.Listen(kOffered);
        constexpr int kAsks = 3;
        for (int ask = 0; ask < kAsks; ++ask) {
            ASSERT_TRUE(device.WaitForQuery(5000)) << "ask " << ask;
            device.Reply(ask == 0 ? c.first : c.later);
        }
        // The next question: the last one's time is over, and its silence told.
        ASSERT_TRUE(device.WaitForQuery(5000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return heard.silences >= kAsks; }, 2000)) << heard.silences;
        EXPECT_TRUE(heard.versions.isEmpty()) << heard.versions.value(0).toHex().toStdString();
        EXPECT_EQ(heard.losses, 0);

        // The same watch hears a device that does answer, once.
        device.Reply(reply);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !heard.versions.isEmpty(); }, 2000));
        EXPECT_EQ(heard.versions, QList<QByteArray>{"V100"});
        watch.Rest();
    }
}
