/*
 * Creates strings only from bytes that are valid in the requested encoding, ASCII or strict UTF-8,
 * and always stores the text as UTF-8. Reading a string back as ASCII fails if the text holds any
 * byte at or above 0x80, and any other encoding fails.
 */
#include "cfobject.h"

namespace {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isValidUtf8(const unsigned char* p, size_t n)
{
    size_t i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        size_t len;
        unsigned int cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            len = 2;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        // A lead byte whose sequence runs past the end fails here rather than reading beyond n.
        if (n - i < len)
            return false;
        for (size_t k = 1; k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
            // Each continuation byte adds its low six bits to the code point.
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        static const unsigned int minimum[] = {0, 0, 0x80, 0x800, 0x10000};
        // Overlong forms fall below the minimum for their length. For example, C0 80 decodes to 0,
        // which is under 0x80, and ED A0 80 decodes to the surrogate 0xD800.
        if (cp < minimum[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

bool isAscii(const std::string& s)
{
    for (unsigned char c : s)
        if (c >= 0x80)
            return false;
    return true;
}

} // namespace

CFStringRef CFStringCreateWithBytes(CFAllocatorRef, const UInt8* bytes, CFIndex numBytes,
                                    CFStringEncoding encoding, Boolean)
{
    // A null pointer is accepted only with zero bytes, which gives an empty string.
    if (numBytes < 0 || (!bytes && numBytes > 0))
        return nullptr;
    std::string text(reinterpret_cast<const char*>(bytes), static_cast<size_t>(numBytes));
    if (encoding == kCFStringEncodingASCII) {
        if (!isAscii(text))
            return nullptr;
    } else if (encoding != kCFStringEncodingUTF8 ||
               !isValidUtf8(reinterpret_cast<const unsigned char*>(text.data()), text.size())) {
        return nullptr;
    }
    return klcf::toRef<CFStringRef>(new klcf::String(std::move(text)));
}

Boolean CFStringGetCString(CFStringRef string, char* buffer, CFIndex bufferSize,
                           CFStringEncoding encoding)
{
    // The buffer is emptied first so that every later failure leaves an empty C string.
    if (buffer && bufferSize > 0)
        buffer[0] = '\0';
    if (!string)
        return false;
    const std::string& text = klcf::toString(string)->utf8;
    if (encoding == kCFStringEncodingASCII ? !isAscii(text) : encoding != kCFStringEncodingUTF8)
        return false;
    return klcf::copyCString(text, buffer, bufferSize);
}
