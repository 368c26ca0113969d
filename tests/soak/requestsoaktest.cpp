// One helper answering a long run of cheap requests, sent in pipelined
// batches: every reply arrives, in order and unchanged, and the process does
// not grow in memory or open descriptors.
#include "procstats.h"
#include "soakprogram.h"

#include <QHash>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using klhost::HelperClient;

namespace {

constexpr int batchSize = 500;
constexpr int warmUp = 5000;
#ifdef KL_SANITIZED
// The address sanitizer holds freed memory back on purpose, so resident memory
// says nothing about the helper there; the requests still run, fewer of them.
constexpr int soakRequests = 20000;
constexpr bool measureMemory = false;
#else
constexpr int soakRequests = 100000;
constexpr bool measureMemory = true;
#endif
constexpr qint64 growthLimitKiB = 2048;

// Sends `count` requests cycling through the cheap ones, `batchSize` at a time
// in one write, and reads every reply. Answers the number of replies that were
// missing or differ from the first reply to the same method.
int runRequests(HelperClient& helper, int count, QHash<QString, QByteArray>* firstReplies)
{
    const QList<CheapRequest> cheap = cheapRequests();
    int bad = 0;
    for (int done = 0; done < count;) {
        const int batch = qMin(batchSize, count - done);
        QByteArray frames;
        QStringList methods;
        for (int i = 0; i < batch; ++i) {
            const CheapRequest& r = cheap[(done + i) % cheap.size()];
            frames += klhost::frame(klhost::encodeBody(r.method, r.args));
            methods << r.method;
        }
        if (!helper.sendRaw(frames))
            return bad + count - done;
        for (const QString& method : methods) {
            const auto reply = helper.readReply(10000);
            if (!reply)
                return bad + count - done;
            if (!firstReplies->contains(method))
                firstReplies->insert(method, reply->body);
            else if (firstReplies->value(method) != reply->body)
                ++bad;
            ++done;
        }
    }
    return bad;
}

TEST(RequestSoak, HundredThousandMixedRequestsKeepMemoryAndDescriptorsFlat)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    HelperClient helper(soakOptions(dir.path(), false));
    ASSERT_TRUE(helper.start()) << helper.error().toStdString();
    ASSERT_TRUE(helper.connectAll());

    QHash<QString, QByteArray> firstReplies;
    ASSERT_EQ(runRequests(helper, warmUp, &firstReplies), 0);
    ASSERT_EQ(firstReplies.size(), cheapRequests().size());
    const qint64 rssBefore = residentKiB(helper.pid());
    const int fdsBefore = openDescriptors(helper.pid());
    ASSERT_GT(rssBefore, 0);
    ASSERT_GT(fdsBefore, 0);

    EXPECT_EQ(runRequests(helper, soakRequests, &firstReplies), 0);

    const qint64 rssAfter = residentKiB(helper.pid());
    if (measureMemory) {
        EXPECT_LT(rssAfter - rssBefore, growthLimitKiB) << rssBefore << " KiB, then " << rssAfter << " KiB";
    }
    EXPECT_EQ(openDescriptors(helper.pid()), fdsBefore);
    EXPECT_TRUE(helper.noReply(100)) << "a reply nobody asked for";
    EXPECT_EQ(helper.stop(), 0);
}

}  // namespace
