#ifndef KINOLOOP_BENCH_PINGPONG_H
#define KINOLOOP_BENCH_PINGPONG_H

#include <QByteArray>

class QLocalSocket;

// Request/reply loops that time `count` round trips and return them per
// second, or a negative number when a round trip failed.

// Writes `request` (a whole frame) on `socket` and waits for one whole reply
// frame, `count` times; the client side is the same for the helpers and the
// bare Qt server. The last reply frame is stored in `lastReply` when given.
double framedRoundTrips(QLocalSocket* socket, const QByteArray& request, int count,
                        QByteArray* lastReply = nullptr);

// The floor: the same request and reply bytes over a plain AF_UNIX stream
// socket pair, answered by a forked process with blocking read/write calls.
double unixRoundTrips(const QByteArray& request, const QByteArray& reply, int count);

#endif
