// Fault switches: a call, named by its kind and capability ("CapGet:0x81D7",
// "Async", "Open", "Acquire"), fails once, a number of times or always with a
// given result, from its first use or after a number of uses that pass. The same table holds
// triggers: a call, named the same way, sets off a control command. Value type, owned by the world.
#ifndef MAIDSIM_FAULTTABLE_H
#define MAIDSIM_FAULTTABLE_H

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include "maid/maid.h"

namespace maidsim {

struct Fault {
    QString call;
    NKERROR result = -127;
    int times = 1;       // 0: always
    int skip = 0;        // matching calls served as usual before it applies
    qint64 camera = -1;  // only calls on this source and below; -1: any
    bool atCompletion = false; // accept the call, complete it with the result
    QJsonObject then;          // a trigger's control command, run once the call is served
};

class FaultTable {
public:
    void add(const Fault& fault) { m_faults.append(fault); }
    void clear() { m_faults.clear(); }
    // The first fault that matches one of the keys (in key order) for that
    // camera and has no uses left to let pass; counts it down. A matching
    // fault that still lets uses pass counts one off instead. False when none
    // applies.
    bool take(const QStringList& keys, qint64 camera, Fault* hit);
    int size() const { return m_faults.size(); }

private:
    QList<Fault> m_faults;
};

} // namespace maidsim

#endif
