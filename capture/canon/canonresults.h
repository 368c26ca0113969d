#ifndef KINOLOOP_CANONRESULTS_H
#define KINOLOOP_CANONRESULTS_H

#include <QtGlobal>

// Result codes the Canon back end adds to the SDK's own EdsError values. They
// travel to the host unchanged as quint32 replies.
namespace CanonResult {
constexpr quint32 NoUsablePath = 1;           // empty base path, or one too long to store
constexpr quint32 NoSession = 130;            // zero, unknown or closing session handle
constexpr quint32 ExposureModeRefused = 134;  // live view refused in an exposure mode above 8
constexpr quint32 NoPathString = 1001;        // download target could not be made a string
constexpr quint32 NoPathUrl = 1002;           // download target could not be made a file URL
}  // namespace CanonResult

#endif
