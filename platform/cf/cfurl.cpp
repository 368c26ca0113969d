/*
 * Wraps a non-empty POSIX path in a URL object and copies it back out as a NUL-terminated
 * file-system representation.
 */
#include "cfobject.h"

CFURLRef CFURLCreateWithFileSystemPath(CFAllocatorRef, CFStringRef filePath,
                                       CFURLPathStyle pathStyle, Boolean)
{
    // Only the POSIX path style is supported; every other style yields null.
    if (!filePath || pathStyle != kCFURLPOSIXPathStyle)
        return nullptr;
    const std::string& path = klcf::toString(filePath)->utf8;
    // A NUL inside the path would silently cut it short at the system call.
    if (path.empty() || path.find('\0') != std::string::npos)
        return nullptr;
    return klcf::toRef<CFURLRef>(new klcf::Url(path));
}

Boolean CFURLGetFileSystemRepresentation(CFURLRef url, Boolean, UInt8* buffer, CFIndex maxBufLen)
{
    // The buffer is emptied first, so a null URL or a buffer too small for the path leaves an
    // empty string.
    if (buffer && maxBufLen > 0)
        buffer[0] = 0;
    if (!url)
        return false;
    return klcf::copyCString(klcf::toUrl(url)->posixPath, reinterpret_cast<char*>(buffer),
                             maxBufLen);
}
