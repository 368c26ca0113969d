#ifndef KINOLOOP_PROPERTYIO_H
#define KINOLOOP_PROPERTYIO_H

#include "edsdk/edsdk.h"

// 32-bit property values with parameter 0, the way the back end reads and
// writes most camera and live-view image properties. Both answer the SDK's
// error; a failed read leaves *value as it was.
inline EdsError readProperty(EdsBaseRef ref, EdsPropertyID id, EdsUInt32* value)
{
    return EdsGetPropertyData(ref, id, 0, sizeof *value, value);
}

inline EdsError writeProperty(EdsBaseRef ref, EdsPropertyID id, EdsUInt32 value)
{
    return EdsSetPropertyData(ref, id, 0, sizeof value, &value);
}

#endif
