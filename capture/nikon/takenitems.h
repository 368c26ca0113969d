// The items that image checks have taken from the cameras a module lists,
// kept per source as the module lists it (module record and source id), not
// per selection: a release closes the source's record and a new selection
// opens another one, while the camera still lists an item a check took and
// gave up on. Taking that item again would put its picture under a later
// shot's name.
//
// A source's memory ends when the module withdraws the source (its removal
// event, or a read of the module's list that no longer holds its id): what
// the module lists under that id afterwards is a new camera, whose items may
// carry the ids of the old one. A module's memory ends when its record goes.
// Module records are used as keys only, never dereferenced.
#ifndef KL_CAPTURE_NIKON_TAKENITEMS_H
#define KL_CAPTURE_NIKON_TAKENITEMS_H

#include "RefObj.h"

#include <QHash>
#include <QSet>

#include <vector>

class TakenItems {
public:
    // The ids taken from the source the module lists under sourceId, made
    // empty when there is none yet. The caller adds to it and prunes it
    // (SelectItem). Valid until the next call of another member, so not
    // across a wait, whose procedures may end it.
    QSet<ULONG>& of(LPRefObj module, SLONG sourceId);
    // The same when it exists, else null.
    QSet<ULONG>* find(LPRefObj module, SLONG sourceId);
    // The module withdrew the source listed under sourceId.
    void forgetSource(LPRefObj module, SLONG sourceId);
    // Keeps only the sources whose ids the module still lists.
    void keepListed(LPRefObj module, const std::vector<ULONG>& sourceIds);
    // The module record is let go of.
    void forgetModule(LPRefObj module);

private:
    QHash<LPRefObj, QHash<SLONG, QSet<ULONG>>> byModule;
};

#endif // KL_CAPTURE_NIKON_TAKENITEMS_H
