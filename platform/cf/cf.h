// Strings, file URLs and loadable bundles: the small part of the CoreFoundation
// interface that the back ends use, over dlopen/dlsym on this system.
//
// Every Create function returns a new object with one reference that the
// caller owns and gives back with CFRelease; null means the object could not
// be made (the argument is named in each comment). Objects are not shared
// between threads.
//
// A bundle is a folder; its executable is Contents/MacOS/<folder name without
// ".bundle">. Each CFBundleCreate gives a bundle object of its own, with its
// own handle on the executable once loaded: two bundles of the same folder
// share the loaded code, and unloading one leaves the code in place for the
// other (the system loader counts the handles).
#ifndef KL_PLATFORM_CF_H
#define KL_PLATFORM_CF_H

#include <stddef.h>
#include <stdint.h>

typedef const void* CFTypeRef;
typedef const struct __CFAllocator* CFAllocatorRef;
typedef const struct __CFString* CFStringRef;
typedef const struct __CFURL* CFURLRef;
typedef struct __CFBundle* CFBundleRef;

typedef long CFIndex;
typedef unsigned char Boolean;
typedef uint8_t UInt8;
typedef uint32_t CFStringEncoding;
typedef CFIndex CFURLPathStyle;

#ifdef __cplusplus
extern "C" {
#endif

// The only allocator; null stands for it too.
extern const CFAllocatorRef kCFAllocatorDefault;

enum {
    kCFStringEncodingASCII = 0x0600,
    kCFStringEncodingUTF8 = 0x08000100
};

enum {
    kCFURLPOSIXPathStyle = 0
};

// Null when bytes is null with numBytes > 0, numBytes is negative, the
// encoding is neither UTF-8 nor ASCII, or the bytes are not valid in it.
// isExternalRepresentation is accepted and ignored (no byte-order mark is read).
CFStringRef CFStringCreateWithBytes(CFAllocatorRef alloc, const UInt8* bytes, CFIndex numBytes,
                                    CFStringEncoding encoding, Boolean isExternalRepresentation);

// Copies the string as NUL-terminated UTF-8 into buffer. False (buffer left
// as an empty string when bufferSize > 0) when the string is null, the
// encoding is not UTF-8/ASCII (ASCII also fails on non-ASCII text), or the
// text and its NUL do not fit.
Boolean CFStringGetCString(CFStringRef string, char* buffer, CFIndex bufferSize,
                           CFStringEncoding encoding);

// Null for a null or empty path or a style other than POSIX. Relative paths
// stay relative (resolved against the working directory when used).
CFURLRef CFURLCreateWithFileSystemPath(CFAllocatorRef alloc, CFStringRef filePath,
                                       CFURLPathStyle pathStyle, Boolean isDirectory);

// Copies the URL's POSIX path, NUL-terminated, into buffer. False when the URL
// is null or the path and its NUL do not fit. resolveAgainstBase is ignored.
Boolean CFURLGetFileSystemRepresentation(CFURLRef url, Boolean resolveAgainstBase, UInt8* buffer,
                                         CFIndex maxBufLen);

// Null when the URL is null or does not name an existing folder.
CFBundleRef CFBundleCreate(CFAllocatorRef alloc, CFURLRef bundleURL);

// Loads the bundle's executable; true also when this bundle has already
// loaded it. False when the bundle is null or the executable is missing or
// cannot be loaded.
Boolean CFBundleLoadExecutable(CFBundleRef bundle);

// The address of an exported function of a loaded bundle; null when the
// bundle is null or not loaded, the name is null or not exported.
void* CFBundleGetFunctionPointerForName(CFBundleRef bundle, CFStringRef functionName);

// Gives up this bundle's handle on its executable; nothing when not loaded.
// Other bundles of the same executable keep it loaded.
void CFBundleUnloadExecutable(CFBundleRef bundle);

// Reference counting for every object above; null is ignored. Releasing the
// last reference of a loaded bundle unloads its executable first.
CFTypeRef CFRetain(CFTypeRef object);
void CFRelease(CFTypeRef object);

#ifdef __cplusplus
}
#endif

#endif // KL_PLATFORM_CF_H
