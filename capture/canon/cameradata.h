#ifndef KINOLOOP_CAMERADATA_H
#define KINOLOOP_CAMERADATA_H

#include "edsdk/edsdk.h"

#include <QtGlobal>

class CanonEdsInterface;

// One open Canon session. Owned by the back end's session table from a
// successful open to its close; the SDK holds the record's address as the
// context of the session's object-event handler and download progress
// callback, so the record never moves while it lives. A record the SDK may
// still hold when its session ends (the handler could not be withdrawn) is
// kept, closed, in CanonEdsState::heldBySdk until the SDK lets go of it.
// Created all zero.
struct CameraData {
    EdsBaseRef camera = nullptr;          // kept from the lookup; released at a non-legacy close
    CanonEdsInterface* owner = nullptr;   // borrowed: the back end that opened the session
    qint32 evfBufferSize = 0;             // largest live-view frame so far
    qint32 savedDofPreview = 0;           // depth-of-field preview the host last set
    qint32 pendingTv = 0;                 // shutter speed still to be written, 0 = none
    bool legacy = false;                  // device sub-type 0
    bool uiLocked = false;                // our user-interface lock is held
    bool capacitySet = false;             // host storage announced for the coming shots
    bool open = false;                    // cleared when closing begins
    bool pressShutter = false;            // shots by the shutter button, not take-picture
    qint32 evfZoom = 0;                   // zoom of the last frame (5 = zoomed)
    EdsPoint zoomPosition = {0, 0};       // zoom position of the last frame
    qint32 fullWidth = 0;                 // live-view coordinate space of the model
    qint32 fullHeight = 0;
    char filePath[1024] = {};             // base path of the next shot, NUL-terminated UTF-8
    qint32 imagesExpected = 0;            // images the current shot delivers
    qint32 imagesDone = 0;                // images of the current shot handled so far
    qint32 oldRebel = 0;                  // one of the oldest Rebel models: 1 or 0
    bool zoomWanted = false;              // the host wants live-view zoom on
    quint32 handle = 0;                   // the session handle the host holds for this record
};

#endif
