/*
 * Supplies the NUL-terminated copy helper and the reference counting that every CF object shares.
 */
#include "cfobject.h"

#include <cstring>

const CFAllocatorRef kCFAllocatorDefault = nullptr;

namespace klcf {

bool copyCString(const std::string& text, char* buffer, CFIndex bufferSize)
{
    if (!buffer || bufferSize <= 0)
        return false;
    // The copy needs room for the terminator, so "abc" needs a bufferSize of 4. A buffer that is
    // too small is left empty.
    if (text.size() + 1 > static_cast<size_t>(bufferSize)) {
        buffer[0] = '\0';
        return false;
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return true;
}

} // namespace klcf

CFTypeRef CFRetain(CFTypeRef object)
{
    if (object)
        ++static_cast<klcf::Object*>(const_cast<void*>(object))->refCount;
    return object;
}

void CFRelease(CFTypeRef object)
{
    if (!object)
        return;
    auto* o = static_cast<klcf::Object*>(const_cast<void*>(object));
    // Deleting through the virtual destructor lets a Bundle close its loader handle.
    if (--o->refCount == 0)
        delete o;
}
