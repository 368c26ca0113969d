/*
 * Maps a module type to the bundle file name, leading slash included, that is appended to a folder
 * path. Types beyond the table give an empty QString.
 */
#include "nikonnames.h"

#include <iterator>

namespace {

// Indexed by module type.
const char* const kBundleNames[] = {
    "/D1 Module.bundle",       "/D2 Module.bundle",       "/D40 Module.bundle",
    "/D50 Module.bundle",      "/D70 Module.bundle",      "/D80 Module.bundle",
    "/D100 Module.bundle",     "/D200 Module.bundle",     "/Type0001 Module.bundle",
    "/Type0002 Module.bundle", "/Type0003 Module.bundle", "/Type0004 Module.bundle",
    "/Type0005 Module.bundle", "/Type0006 Module.bundle", "/Type0007 Module.bundle",
    "/Type0008 Module.bundle", "/Type0009 Module.bundle", "/Type0010 Module.bundle",
    "/Type0011 Module.bundle", "/Type0012 Module.bundle", "/Type0013 Module.bundle",
    "/Type0014 Module.bundle",
};

} // namespace

QString nikonBundleName(unsigned int moduleType)
{
    // The table holds 22 entries, so types 0 to 21 are valid; 22 and above return a null QString.
    if (moduleType >= std::size(kBundleNames))
        return QString();
    return QString::fromLatin1(kBundleNames[moduleType]);
}
