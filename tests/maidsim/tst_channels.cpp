// What a test outside the process sees: journal lines and the control socket.
#include "simfixture.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

TEST_F(SimTest, JournalHasOneLinePerCallWithItsResult)
{
    // The fault makes the journalled read on that capability fail with -127, and the loop below
    // looks for exactly that line.
    load(R"({"faults":[{"call":"CapGet:0x81D7","result":-127}]})");
    ASSERT_NE(openModule(), nullptr);
    NkMAIDObject* source = sim.open(module, 1);
    ULONG type = 0;
    EXPECT_EQ(sim.getUnsigned(source, kNkMAIDCapability_CameraType, &type), -127);

    const QList<QJsonObject> lines = simtest::journalSince(journalStart);
    ASSERT_FALSE(lines.isEmpty());
    qint64 lastSeq = 0;
    int refusedReads = 0;
    for (const QJsonObject& line : lines) {
        // Sequence numbers must strictly increase from line to line, and because lastSeq starts at
        // 0 the first one must be positive.
        EXPECT_GT(line.value("seq").toDouble(), lastSeq);
        lastSeq = qint64(line.value("seq").toDouble());
        // The journal writes the capability in hex, as the fault key does.
        if (line.value("call") == "MAIDEntryPoint" && line.value("cmd") == "CapGet" &&
            line.value("cap") == "0x81D7") {
            ++refusedReads;
            EXPECT_EQ(line.value("obj").toString(), "source:1");
            EXPECT_EQ(line.value("result").toInt(), -127);
        }
    }
    EXPECT_EQ(refusedReads, 1);
    // journalStart is taken just after the reset, so the first line after it is the module's Open.
    EXPECT_EQ(lines.first().value("cmd").toString(), "Open");
}

TEST_F(SimTest, ControlSocketAnswersWhenTheModuleIsCalled)
{
    load("{}");
    // The socket accepts a connection only after a module call has run.
    sim.step(); // the module is in use: its socket listens
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = simtest::controlPath().toLocal8Bit();
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    // Two newline-separated requests, one valid and one unknown, get one reply line each, in
    // order.
    const QByteArray lines = "{\"cmd\":\"unplug\",\"id\":1}\n{\"cmd\":\"nonsense\"}\n";
    ASSERT_EQ(::write(fd, lines.constData(), size_t(lines.size())), lines.size());

    sim.step(); // the lines are served inside this call
    QByteArray answer;
    char buffer[512];
    // Reads until two reply lines are in, and a read of zero or less fails the test instead of
    // looping forever.
    while (answer.count('\n') < 2) {
        const ssize_t n = ::read(fd, buffer, sizeof(buffer));
        ASSERT_GT(n, 0);
        answer.append(buffer, int(n));
    }
    ::close(fd);
    const QList<QByteArray> replies = answer.trimmed().split('\n');
    EXPECT_TRUE(QJsonDocument::fromJson(replies[0]).object().value("ok").toBool());
    EXPECT_FALSE(QJsonDocument::fromJson(replies[1]).object().value("ok").toBool());
    // The unplug served over the socket must show in the state of the first listed camera.
    EXPECT_FALSE(reply(R"({"cmd":"state"})").value("cameras").toArray().at(0).toObject().value("plugged").toBool());
}
