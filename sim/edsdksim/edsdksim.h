// Control surface of the simulated camera SDK (libEDSDK.so), for in-process tests
// and tools. Every function is plain C and runs on the caller's thread; like the SDK
// calls themselves, none of them may run while another thread is inside the SDK.
#ifndef KL_SIM_EDSDKSIM_H
#define KL_SIM_EDSDKSIM_H

#ifdef __cplusplus
extern "C" {
#endif

// Throws the whole camera world away (every reference handed out becomes invalid,
// handlers and faults are forgotten, counters restart) and builds it again from the
// scenario JSON text; null or empty gives the one default camera. Returns 0, or -1
// when the text is not a JSON object (the default world is built then).
int edsdksim_reset(const char *scenarioJson);

// Applies one control line ({"cmd":"<verb>",...}, the same verbs as the control
// socket) and returns the reply line without its line end. The text stays valid until
// the next call of edsdksim_control on this thread.
const char *edsdksim_control(const char *jsonLine);

// Appends the journal to this file from now on (null or empty stops it).
void edsdksim_setJournal(const char *path);

// SDK calls made while no autorelease pool was open on the calling thread.
int edsdksim_noPoolCallCount(void);

// SDK calls made so far, all names together or one name.
int edsdksim_callCount(const char *callName);

// Objects handed out and not yet released, by kind: "cameraList", "camera" (client
// references to cameras), "item", "fileStream", "memoryStream", "evfImage"; null
// counts every kind.
int edsdksim_liveObjectCount(const char *kind);

// The bytes of file `index` (0-based, scenario order) of shot `shot` (1-based) of
// camera `cameraId`, exactly as a download delivers them. Copies at most bufSize
// bytes into buf (buf may be null to ask for the size) and returns the file's full
// size, or -1 when there is no such camera or file.
long edsdksim_fileBytes(int cameraId, int shot, int index, char *buf, long bufSize);

#ifdef __cplusplus
}
#endif

#endif
