// The client's record of one open MAID object and the functions that build
// and tear down the tree of such records (module, sources, items, data).
//
// Memory: tagRefObj records, their NkMAIDObject, their children arrays and
// their capability arrays are plain heap blocks from malloc/calloc and are
// given back with free(); whoever replaces or drops one of them frees it that
// way. A child record is owned by its parent's children array; the module
// record is owned by the back end. A child that RemoveChild or Close_Module
// has closed and unlisted is not freed at once: the module runs procedures
// inside waits, so a call deeper in the stack (a glue call or a camera
// operation waiting on that object) may still hold it. It stays, inert (no
// entry function, no back end, no camera), until ReleaseRemovedRecords.
//
// Nesting: while AddChild or RemoveChild (or Close_Module) works on a record,
// a procedure running inside one of its waits may ask to remove that record
// again. Such a removal is declined and left to the call already at work,
// which closes and unlists the record once, when it is done with it.
#ifndef KL_CAPTURE_NIKON_REFOBJ_H
#define KL_CAPTURE_NIKON_REFOBJ_H

#include "maid/maid.h"

#include <QHash>
#include <QString>

class NikonMaid;
class CameraData;
struct __CFBundle;

typedef struct tagRefObj {
    LPMAIDEntryPointProc entryPoint; // null: commands are not issued (result -1000)
    NikonMaid* maid;                 // the back end that owns the tree; copied into children
    CameraData* cameraData;          // bound while a source's camera is selected, else null
    LPNkMAIDObject object;           // owned; the module fills it at the open
    SLONG id;                        // the id the parent lists it under; 0x8000 for the module
    struct tagRefObj* parent;        // null for the module record
    ULONG childCount;
    struct tagRefObj** children;     // exactly childCount entries in open order, or null
    ULONG capCount;
    LPNkMAIDCapInfo capArray;        // exactly capCount descriptions, or null
    // The glue's own bookkeeping; zero in a fresh (calloc'ed) record.
    ULONG glueState;                 // a RefObjState
    BOOL removeWanted;               // a removal declined while a call worked on it or below it
} tagRefObj, *LPRefObj;

// What the glue is doing with a record.
enum RefObjState : ULONG {
    kRefObj_Idle = 0,
    kRefObj_Adding,   // AddChild is fetching its descriptions and installing its procedures
    kRefObj_Removing, // RemoveChild or Close_Module is closing it and what hangs below it
    kRefObj_Removed   // closed and unlisted; freed by ReleaseRemovedRecords
};

// Module record -> the bundle its entry function came from, from a successful
// Load_Module to a successful Close_Module. The entry holds the bundle's
// reference from CFBundleCreate.
extern QHash<tagRefObj*, __CFBundle*>& moduleMap;

// Loads the bundle at path and stores its "MAIDEntryPoint" in the record.
// 0 on success; -11 no bundle at the path, -12 executable not loadable,
// -13 no entry point. On failure the record and the map are untouched.
int Load_Module(LPRefObj module, const QString& path);

// Prepares a freshly loaded module record as the root of an empty tree.
// Leaves entryPoint and maid alone.
void InitRefObj(LPRefObj module);

// Opens the child id of parent, lists it last, enumerates its capabilities and
// installs its procedures. 1 when opened, described and listed (the module's
// answer of 1 to the count, which describes nothing, counts as described); 0
// with the parent unchanged otherwise. A parent whose removal has begun or is
// wanted takes no child: 0 and nothing is sent. A child whose enumeration
// fails (a failing step ending one of its waits included) is closed again, as
// one that could not be opened, and so is one that the module withdraws (or
// whose parent it withdraws) during the waits: unlisted before the return,
// set aside as a removal sets it aside (see Memory), and the answer is 0. A
// close the module refuses leaves the child listed with its removal wanted
// (IsLeaving), for the next removal to finish; the answer is then 0 only for
// a failed enumeration.
BOOL AddChild(LPRefObj parent, SLONG id);

// Closes the first listed child with that id after its own children, unlists
// it (the other children keep their order) and frees it (see Memory). 0 when
// nothing was listed under the id, or a close below or of the child was
// refused: then what is still open stays listed, its removal still wanted
// (IsLeaving), and the next call that removes it tries again. Also 0 when
// another call is already adding or removing that child or one below it:
// that call finishes the removal once it is done.
BOOL RemoveChild(LPRefObj parent, SLONG id);

// Frees the records that removals have closed and unlisted. Only where no
// glue call and no camera operation is under way (from the event loop). A
// camera bound to a record is unbound when the record is set aside (its
// CameraData::source nulled, sourceGone set), so none reaches a freed one.
void ReleaseRemovedRecords();

// The first listed child with that id, or null. Borrowed: valid until removed.
// A child on its way out (see IsLeaving) is passed over for a later one of the
// same id, and taken only when there is no other.
LPRefObj GetRefChildPtr_ID(LPRefObj parent, SLONG id);

// True while the record's removal is under way or wanted, and once it is done.
BOOL IsLeaving(LPRefObj object);

// Installs the progress procedure and the event procedure of the object's
// type, where the object describes them as settable. 0 when a write failed.
BOOL SetProc(LPRefObj object);

// Removes the procedures that SetProc installs (and capability 5 of a module
// object). 1 for null; 0 when a removal failed.
BOOL ResetProc(LPRefObj object);

// Closes the whole tree, deepest first in list order, then the module object;
// then drops the map entry and unloads the bundle. 1 when all closed (or the
// record was never opened). 0 at the first refused reset or close: what closed
// before it is freed and unlisted, the rest stays open and listed, the bundle
// stays loaded and in the map. While it runs, the module takes no new child.
// The module record itself is the caller's.
int Close_Module(LPRefObj module);

#endif // KL_CAPTURE_NIKON_REFOBJ_H
