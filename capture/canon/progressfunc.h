#ifndef KINOLOOP_PROGRESSFUNC_H
#define KINOLOOP_PROGRESSFUNC_H

#include "edsdk/edsdk.h"

// The download progress callback. The context is the session's CameraData
// (null: nothing is reported). The SDK's percent of one file becomes the
// percent of the whole shot, reported to the back end at once; a shutter
// speed left pending by a setting is written on the way. Always answers 0 and
// never asks the SDK to cancel.
EdsError ProgressFunc(EdsUInt32 inPercent, EdsVoid* inContext, EdsBool* outCancel);

#endif
