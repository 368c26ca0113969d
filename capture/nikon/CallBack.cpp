#include "CallBack.h"

// Placeholders until the back end's procedures land here: the module's events
// are accepted and dropped, progress is ignored, chunks are taken and dropped.
void ModEventProc(NKREF, ULONG, ULONG) {}
void SrcEventProc(NKREF, ULONG, ULONG) {}
void ItmEventProc(NKREF, ULONG, ULONG) {}
void DatEventProc(NKREF, ULONG, ULONG) {}
NKERROR DataProc(NKREF, LPVOID, LPVOID) { return kNkMAIDResult_NoError; }
void ProgressProc(ULONG, ULONG, NKREF, ULONG, ULONG) {}
