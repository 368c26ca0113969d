// Internal: the reference-counted base of every CF stand-in object and the
// concrete records behind the opaque CF types.
#ifndef KL_PLATFORM_CF_CFOBJECT_H
#define KL_PLATFORM_CF_CFOBJECT_H

#include "cf.h"

#include <string>

namespace klcf {

class Object {
public:
    virtual ~Object() = default;
    int refCount = 1;
};

class String : public Object {
public:
    explicit String(std::string text) : utf8(std::move(text)) {}
    const std::string utf8;
};

class Url : public Object {
public:
    explicit Url(std::string path) : posixPath(std::move(path)) {}
    const std::string posixPath;
};

class Bundle : public Object {
public:
    explicit Bundle(std::string executable) : executablePath(std::move(executable)) {}
    ~Bundle() override;
    const std::string executablePath;
    void* handle = nullptr; // dlopen handle while loaded
};

// The C types are opaque; these casts are the only place that knows what
// stands behind them.
// Every handle is the address of the Object base, so CFRelease can take any of them.
inline const String* toString(CFStringRef s)
{
    return static_cast<const String*>(reinterpret_cast<const Object*>(s));
}
inline const Url* toUrl(CFURLRef u)
{
    return static_cast<const Url*>(reinterpret_cast<const Object*>(u));
}
inline Bundle* toBundle(CFBundleRef b)
{
    return static_cast<Bundle*>(reinterpret_cast<Object*>(b));
}
template <typename Ref> Ref toRef(Object* o) { return reinterpret_cast<Ref>(o); }

bool copyCString(const std::string& text, char* buffer, CFIndex bufferSize);

} // namespace klcf

#endif // KL_PLATFORM_CF_CFOBJECT_H
