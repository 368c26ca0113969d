/*
 * Builds where a downloaded file goes, the shot's base path followed by the camera name's last
 * four characters lower-cased, and recognises thumbnail names by their exact last four characters.
 */
#include "downloadtarget.h"

#include <cstring>

namespace {

// The last (at most four) characters of the name.
const char* extensionOf(const char* fileName, std::size_t length)
{
    return fileName + (length > extensionChars ? length - extensionChars : 0);
}

}  // namespace

bool isThumbnail(const char* fileName)
{
    const std::size_t length = std::strlen(fileName);
    return length >= extensionChars && std::strcmp(extensionOf(fileName, length), ".THM") == 0;
}

bool makeDownloadTarget(char* target, std::size_t targetSize, const char* base,
                        const char* fileName, std::size_t nameSize)
{
    if (targetSize == 0)
        return false;
    // Set first, so every false return below leaves target holding an empty string.
    target[0] = '\0';
    const std::size_t baseLength = std::strlen(base);
    const std::size_t nameLength = strnlen(fileName, nameSize);
    const char* extension = extensionOf(fileName, nameLength);
    // The characters from the extension's start to the name's end: four, or the whole name when it
    // is shorter.
    const std::size_t extensionLength = nameLength - std::size_t(extension - fileName);
    // Base "shot" (4) with ".CR2" (4) needs 4 + 4 + 1 = 9 bytes including the NUL, so a targetSize
    // of 8 fails.
    if (baseLength + extensionLength + 1 > targetSize)
        return false;
    std::memcpy(target, base, baseLength);
    for (std::size_t i = 0; i < extensionLength; ++i) {
        char c = extension[i];
        target[baseLength + i] = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    }
    target[baseLength + extensionLength] = '\0';
    return true;
}
