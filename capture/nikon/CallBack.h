// Procedures the module calls back: one event procedure per object type, the
// progress procedure (both installed by SetProc with the object's own record
// as reference) and the data procedure (installed by IssueAcquire with its
// DataProcRecord). They run only inside calls of the module's entry function.
#ifndef KL_CAPTURE_NIKON_CALLBACK_H
#define KL_CAPTURE_NIKON_CALLBACK_H

#include "maid/maid.h"

void ModEventProc(NKREF reference, ULONG event, ULONG param);
void SrcEventProc(NKREF reference, ULONG event, ULONG param);
void ItmEventProc(NKREF reference, ULONG event, ULONG param);
void DatEventProc(NKREF reference, ULONG event, ULONG param);
NKERROR DataProc(NKREF reference, LPVOID info, LPVOID data);
void ProgressProc(ULONG command, ULONG param, NKREF reference, ULONG done, ULONG total);

#endif // KL_CAPTURE_NIKON_CALLBACK_H
