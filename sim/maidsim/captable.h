// The capabilities each kind of simulated object starts with. A scenario can
// change, add or remove any of them per camera.
#ifndef MAIDSIM_CAPTABLE_H
#define MAIDSIM_CAPTABLE_H

#include <QMap>

#include "simcap.h"

namespace maidsim {

// A setting whose values are packed strings, so that both kinds of
// enumeration are there without a scenario.
constexpr ULONG kImageSizeCapability = 0x8130;

using CapMap = QMap<ULONG, SimCap>;

CapMap moduleCapabilities();
CapMap sourceCapabilities();
CapMap itemCapabilities();
CapMap dataCapabilities();

} // namespace maidsim

#endif
