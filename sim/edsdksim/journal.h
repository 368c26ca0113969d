// The call journal: one JSON object per line for every SDK call received and every
// handler the SDK calls, appended to EDSDKSIM_JOURNAL (or the file that
// edsdksim_setJournal names) and flushed line by line so a test can read it while
// the program runs.
//
//   {"seq":N,"call":"EdsSendCommand","args":{"camera":1,"command":0,"param":0},
//    "result":0,"pool":1}
//   {"seq":N,"call":"callback","args":{"handler":"object","camera":1,"event":520,
//    "item":"item#7","during":"EdsGetEvent"},"result":0,"pool":1}
//
// seq numbers calls in the order they were received; a call that runs handlers is
// written after their lines. "pool" is the autorelease-pool depth at the call,
// "out" (when present) what the call handed back. Cameras are named by their id,
// other references as "<kind>#<serial>", a reference that is not live as "invalid".
#ifndef KL_SIM_EDSDKSIM_JOURNAL_H
#define KL_SIM_EDSDKSIM_JOURNAL_H

#include <QJsonObject>
#include <QString>

namespace journal {

void setPath(const QString &path); // empty stops the journal
bool enabled();
qint64 nextSeq();
void write(const QJsonObject &line);

} // namespace journal

#endif
