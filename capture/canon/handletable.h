#ifndef KINOLOOP_HANDLETABLE_H
#define KINOLOOP_HANDLETABLE_H

#include <QtGlobal>

#include <map>
#include <utility>

// quint32 handles for values the host or a queued call has to name: session
// records, and SDK references that are wider than 32 bits here. Handles are
// never 0 and unique among the values held; a handle that is not held (never
// issued, or taken back) finds nothing, just like 0. Counting on keeps a
// handle just taken back from naming a new value soon after.
template <class T>
class HandleTable {
public:
    quint32 insert(T value)
    {
        do {
            ++lastHandle;
        } while (lastHandle == 0 || values.count(lastHandle) != 0);
        values.emplace(lastHandle, std::move(value));
        return lastHandle;
    }

    // Borrowed; null for 0 and unknown handles. Valid until take().
    T* find(quint32 handle)
    {
        auto it = values.find(handle);
        return it == values.end() ? nullptr : &it->second;
    }

    // Hands the value back to the caller; a default value for unknown handles.
    T take(quint32 handle)
    {
        auto it = values.find(handle);
        if (it == values.end())
            return T{};
        T value = std::move(it->second);
        values.erase(it);
        return value;
    }

    std::size_t size() const { return values.size(); }

private:
    std::map<quint32, T> values;
    quint32 lastHandle = 0;
};

#endif
