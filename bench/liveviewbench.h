#ifndef KINOLOOP_BENCH_LIVEVIEWBENCH_H
#define KINOLOOP_BENCH_LIVEVIEWBENCH_H

// Live-view frames of about frameBytes, from the request to the whole frame
// received, against a bare Qt server and raw AF_UNIX sockets answering the
// same request with the same bytes. rawGoal is the ratio held against raw.
// With repeatFrame the simulated camera paints one frame and hands it out
// again and again, so the figure is the helper's delivery alone; without it
// every frame is painted anew, as a moving scene would be.
void canonLiveView(int frameBytes, double rawGoal, bool repeatFrame);
void nikonLiveView(int frameBytes, double rawGoal, bool repeatFrame);

#endif
