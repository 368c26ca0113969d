#ifndef KINOLOOP_BENCH_DOWNLOADBENCH_H
#define KINOLOOP_BENCH_DOWNLOADBENCH_H

// A shot of `bytes` from the simulated camera to a file on disk, from the
// capture request to its last download progress of 100, against one plain
// write of the same bytes to a new file in the same folder.
void canonDownload(int bytes);
// The same for a Nikon shot, from the capture request to "checkImageFinished";
// and the helper's own time on the image, read off the module's journal, against
// the plain write.
void nikonDownload(int bytes);

#endif
