/*
 * Fault lookup tries the keys in order, so a more specific key is matched first. A matching fault
 * with skips left counts one off and lets the call pass.
 */
#include "faulttable.h"

namespace maidsim {

bool FaultTable::take(const QStringList& keys, qint64 camera, Fault* hit)
{
    for (const QString& key : keys) {
        for (int i = 0; i < m_faults.size(); ++i) {
            Fault& fault = m_faults[i];
            if (fault.call.compare(key, Qt::CaseInsensitive) != 0)
                continue;
            if (fault.camera >= 0 && fault.camera != camera)
                continue;
            if (fault.skip > 0) {
                --fault.skip;
                continue;
            }
            *hit = fault;
            // Always-faults (times 0) are never removed here; times 2 fails twice and then leaves
            // the table.
            if (fault.times > 0 && --fault.times == 0)
                m_faults.removeAt(i);
            return true;
        }
    }
    return false;
}

} // namespace maidsim
