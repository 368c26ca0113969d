// Feeds a byte stream to DataInPacket over a real local socket, in chunks of
// 1 to 64 bytes, and checks after every chunk that a frame is taken only once
// it is whole, that taking it consumes exactly its bytes, and that its values
// read back as the plain reference decoder reads them.
//
// Input: byte 0 picks the chunk sizes (1..64: always that size; otherwise a
// pseudo-random size from 1 to 64 per chunk), bytes 1..3 hold eight 3-bit read
// operations applied in turn to every frame taken, the rest is the stream.

#include "datapacket.h"
#include "referencestream.h"

#include <QCoreApplication>
#include <QLocalSocket>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace {

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "packet reader differs from the reference: %s\n", what);
    std::abort();
}

void check(bool ok, const char* what)
{
    if (!ok)
        fail(what);
}

class ChunkPlan {
public:
    explicit ChunkPlan(uint8_t seed) : fixed(seed >= 1 && seed <= 64 ? seed : 0), state(seed) {}
    int next()
    {
        if (fixed)
            return fixed;
        state = state * 1103515245u + 12345u;
        return 1 + int((state >> 16) % 64);
    }

private:
    int fixed;
    uint32_t state;
};

enum Op { U32, I32, Bool, Real, String };
constexpr Op opTable[8] = {U32, I32, Bool, Real, String, String, U32, Bool};

bool sameFloat(float a, float b)
{
    return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
}

void compareValues(DataInPacket& packet, const QByteArray& bodyBytes, uint32_t plan)
{
    ReferenceBody expected(bodyBytes);
    // Every read takes at least one byte while any is left, so this runs past
    // the end and checks the zero values there too.
    const int reads = bodyBytes.size() + 2;
    for (int i = 0; i < reads; ++i) {
        switch (opTable[(plan >> (3 * (i % 8))) & 7]) {
        case U32: {
            quint32 v = 0xA5A5A5A5u;
            packet >> v;
            check(v == expected.u32(), "quint32 value");
            break;
        }
        case I32: {
            qint32 v = -7;
            packet >> v;
            check(v == expected.i32(), "qint32 value");
            break;
        }
        case Bool: {
            bool v = true;
            packet >> v;
            check(v == expected.boolean(), "bool value");
            break;
        }
        case Real: {
            float v = -1.0f;
            packet >> v;
            check(sameFloat(v, expected.real()), "float value");
            break;
        }
        case String: {
            QString v(QStringLiteral("unset"));
            packet >> v;
            const QString want = expected.string();
            check(v.isNull() == want.isNull() && v == want, "QString value");
            break;
        }
        }
    }
}

// Takes every frame the socket now holds, as the helper's readers do.
void takeFrames(QLocalSocket& socket, ReferenceStream& reference, uint32_t plan)
{
    for (;;) {
        DataInPacket packet(&socket, false);
        check(packet.isValid() == reference.frameReady(), "whether a frame is taken");
        if (!packet.isValid()) {
            quint32 untouched = 0x5A5A5A5Au;
            packet >> untouched;
            check(untouched == 0x5A5A5A5Au, "read from an incomplete packet changed the variable");
            check(socket.bytesAvailable() == reference.pendingBytes(), "bytes consumed without a frame");
            return;
        }
        const QByteArray body = reference.take();
        check(socket.bytesAvailable() == reference.pendingBytes(), "bytes consumed by one frame");
        compareValues(packet, body, plan);
    }
}

void writeAll(int fd, const uint8_t* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        check(n > 0, "writing to the socket pair");
        data += n;
        size -= size_t(n);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // Socket notifiers need an application object; it lives for the process.
    static QCoreApplication* app = new QCoreApplication(*argc, *argv);
    (void)app;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    ChunkPlan chunks(data[0]);
    const uint32_t plan = uint32_t(data[1]) | uint32_t(data[2]) << 8 | uint32_t(data[3]) << 16;
    data += 4;
    size -= 4;

    int fds[2];
    check(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) == 0, "making a socket pair");
    {
        QLocalSocket socket;  // takes fds[0] and closes it
        check(socket.setSocketDescriptor(fds[0]), "adopting the socket");
        ReferenceStream reference(DataInPacket::MaxBodyLength);
        size_t offset = 0;
        while (offset < size) {
            const size_t n = std::min(size_t(chunks.next()), size - offset);
            writeAll(fds[1], data + offset, n);
            reference.append(reinterpret_cast<const char*>(data + offset), int(n));
            offset += n;
            while (socket.bytesAvailable() < reference.pendingBytes())
                check(socket.waitForReadyRead(5000), "bytes written never arrived");
            takeFrames(socket, reference, plan);
        }
    }
    ::close(fds[1]);
    return 0;
}
