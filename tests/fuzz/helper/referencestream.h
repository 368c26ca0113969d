#ifndef KINOLOOP_REFERENCESTREAM_H
#define KINOLOOP_REFERENCESTREAM_H

#include <QByteArray>
#include <QString>

#include <cstdint>

// A deliberately plain model of a packet connection, written from the frame
// and value encodings alone, that the packet reader is compared against. It
// holds every byte that has arrived and not been taken; take() removes one
// frame when, and only when, all of it is there.
class ReferenceStream {
public:
    explicit ReferenceStream(int32_t maxBodyLength) : maxBody(maxBodyLength) {}

    void append(const char* data, int size) { pending.append(data, size); }
    int64_t pendingBytes() const { return pending.size(); }

    // True when a whole acceptable frame is at the front. A negative length
    // or one above the bound is never a frame, however much follows it.
    bool frameReady() const;
    // Removes the front frame and returns its body; call only when ready.
    QByteArray take();

private:
    int32_t headerLength() const;

    const int32_t maxBody;
    QByteArray pending;
};

// Reads values from one frame body in the wire encodings. A read that finds
// too few bytes takes what is left and yields the zero value, so every later
// read yields zero values too.
class ReferenceBody {
public:
    explicit ReferenceBody(const QByteArray& body) : data(body) {}

    uint32_t u32();
    int32_t i32() { return int32_t(u32()); }
    bool boolean();
    float real();  // an 8-byte double narrowed to single precision
    QString string();

private:
    bool take(int n, const char** bytes);

    QByteArray data;
    int pos = 0;
};

#endif
