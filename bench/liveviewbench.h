#ifndef KINOLOOP_BENCH_LIVEVIEWBENCH_H
#define KINOLOOP_BENCH_LIVEVIEWBENCH_H

// Live-view frames of about frameBytes, from the request to the whole frame
// received, against a bare Qt server and raw AF_UNIX sockets answering the
// same request with the same bytes. rawGoal is the ratio held against raw.
void canonLiveView(int frameBytes, double rawGoal);
void nikonLiveView(int frameBytes, double rawGoal);

#endif
