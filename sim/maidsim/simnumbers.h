// Numbers of the simulated module that the client never tests for: the types of
// capabilities the client only reads as "something else", and the error results
// the module gives back. The client treats every result other than 0, 1 and
// -124 as a refusal, so only their being distinct matters.
#ifndef MAIDSIM_SIMNUMBERS_H
#define MAIDSIM_SIMNUMBERS_H

#include "maid/maid.h"

namespace maidsim {

enum SimCapType : ULONG {
    CapTypeProcess = 0,
    CapTypeInteger = 2,
    CapTypePoint = 5,
    CapTypeRange = 8,
    CapTypeCallback = 13,
    // Enumerations of packed strings are described as kNkMAIDCapType_Enum;
    // this value only names them in scenarios.
    CapTypeStrings = 0x1007
};

enum SimCapOperation : ULONG {
    CapOperationStart = 0x1
};

enum SimResult : NKERROR {
    ResultUnexpected = -120,
    ResultDeviceBusy = -121,
    ResultInvalidObject = -122,
    ResultNotReady = -123,
    ResultValueOutOfBounds = -125,
    ResultUnexpectedDataType = -126,
    ResultNotSupported = -127
};

} // namespace maidsim

#endif
