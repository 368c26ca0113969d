#ifndef KINOLOOP_DOWNLOADTARGET_H
#define KINOLOOP_DOWNLOADTARGET_H

#include <cstddef>

// Where a file of a shot goes: the shot's base path followed by the camera
// file name's extension, taken as its last four characters ("IMG_0001.CR2"
// gives ".cr2") with ASCII letters lower-cased. A name shorter than four
// characters gives all of itself, never anything before its start.
constexpr std::size_t extensionChars = 4;

// The camera's thumbnail files, which are not downloaded: names ending in
// ".THM" exactly (case-sensitive).
bool isThumbnail(const char* fileName);

// Writes base, the extension of fileName and a NUL into target (of
// targetSize bytes). False, with target holding an empty string, when they
// do not fit. fileName is read up to its NUL or nameSize bytes.
bool makeDownloadTarget(char* target, std::size_t targetSize, const char* base,
                        const char* fileName, std::size_t nameSize);

#endif
