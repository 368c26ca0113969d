// The properties every simulated camera starts with, before its scenario entry
// overrides them.
#ifndef KL_SIM_EDSDKSIM_DEFAULTPROPERTIES_H
#define KL_SIM_EDSDKSIM_DEFAULTPROPERTIES_H

#include "edsdk/edsdk.h"

#include <initializer_list>

struct DefaultProperty {
    EdsPropertyID id;
    EdsDataType type;
    EdsUInt32 value; // numeric value; text properties get theirs from the camera
    bool readOnly;
    std::initializer_list<EdsInt32> options;
};

extern const DefaultProperty kDefaultProperties[];
extern const int kDefaultPropertyCount;

#endif
