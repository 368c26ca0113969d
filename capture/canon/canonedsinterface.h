#ifndef KINOLOOP_CANONEDSINTERFACE_H
#define KINOLOOP_CANONEDSINTERFACE_H

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QString>

#include <functional>
#include <memory>

struct CameraData;
struct CanonEdsState;

// The Canon back end: every conversation with the camera SDK goes through it.
// Made once by the request handler, without a Qt parent, and kept for the life
// of the program. It owns one CameraData per open session, named to the host
// by a quint32 session handle; every operation treats 0 and handles it does not
// hold alike. Failures come back as values: SDK EdsError codes, the codes of
// canonresults.h, 0 handles, empty strings, lists and arrays, false.
//
// The SDK's camera-added, property and state handlers only queue slot calls
// (by name, "quint32" arguments), so the signals come on a later turn of the
// event loop; download progress is the exception and is emitted at once.
//
// No SDK type shows in this header, so the request handler stays free of them.
//
// Operations that talk to a camera at length run their body inside an
// autorelease pool of their own (public wrapper + "_" body); the rest run in
// the pool the caller keeps around each pass over the request connection.
class CanonEdsInterface : public QObject {
    Q_OBJECT
public:
    CanonEdsInterface();
    ~CanonEdsInterface() override;

    virtual bool isRemote();
    // EdsInitializeSDK's result; on 0 the camera-added handler is registered.
    virtual quint32 initializeSDK();
    virtual quint32 terminateSDK();
    // Device descriptions in the SDK's order; empty when there are none.
    virtual QList<QString> getCameraList();
    // The new session's handle, 0 when none could be opened.
    virtual quint32 openSession(QString name);
    // The SDK's result of closing; 0 for a legacy camera; 130 for 0 or unknown.
    virtual quint32 closeSession(quint32 session);
    // One pump step: at most one native event, then the SDK's events.
    virtual quint32 getEvents();
    virtual quint32 preCaptureImage(quint32 session, QString path, bool halfPress);
    virtual quint32 captureImage(quint32 session, QString path);
    virtual quint32 startLiveView(quint32 session);
    virtual quint32 stopLiveView(quint32 session);
    virtual QByteArray getLiveView(quint32 session);
    // The same frame handed to take while the camera's stream still holds it,
    // so a caller that copies it anyway saves one copy. take is not called
    // when there is no frame. An empty frame comes with length 0, and with a
    // null pointer when the stream had no memory. take must not keep the pointer.
    using FrameReader = std::function<void(const char* bytes, int length)>;
    virtual void readLiveView(quint32 session, const FrameReader& take);
    virtual bool isLiveViewZoom(quint32 session);
    virtual void setLiveViewZoom(quint32 session, bool on);
    virtual void setLiveViewPosition(quint32 session, float x, float y);
    virtual QPointF getLiveViewPosition(quint32 session);
    virtual void extendShutdownTimer(quint32 session);
    virtual void driveFocus(quint32 session, int step);
    virtual QString getFirmwareVersion(quint32 session);
    virtual QList<int> getSettingOptions(quint32 session, quint32 propertyId);
    virtual quint32 getSetting(quint32 session, quint32 propertyId);
    virtual quint32 setSetting(quint32 session, quint32 propertyId, quint32 value);

    // The open session's record, or null for 0, unknown and closing handles.
    // Borrowed: valid until the session is closed.
    CameraData* openRecord(quint32 session);

    // Sessions and parked SDK references, for the SDK handlers and the bodies.
    CanonEdsState& state() { return *d; }

signals:
    void newCameraAdded();
    void downloadProgress(quint32 cameraRef, quint32 percent);
    void stateEvent(quint32 inEvent, quint32 inParam);
    void propertyEvent(quint32 inEvent, quint32 inPropertyID, quint32 inParam);

public slots:
    virtual void fireNewCameraAdded();
    // dirRef is a token from CanonEdsState::parkedItems, not the reference itself.
    virtual void downloadImage(quint32 cameraRef, quint32 dirRef);
    virtual void progressCallback(quint32 camera, quint32 percentComplete);
    virtual void receiveStateEvent(quint32 inEvent, quint32 inParam);
    virtual void receivePropertyEvent(quint32 inEvent, quint32 inPropertyID, quint32 inParam);

private:
    quint32 _openSession(const QString& name);
    quint32 _closeSession(quint32 session);
    quint32 _preCaptureImage(quint32 session, const QString& path, bool halfPress);
    quint32 _captureImage(quint32 session, const QString& path);
    quint32 _startLiveView(quint32 session);
    quint32 _stopLiveView(quint32 session);
    void _getLiveView(quint32 session, const FrameReader& take);
    void _downloadImage(quint32 cameraRef, quint32 dirRef);

    std::unique_ptr<CanonEdsState> d;
};

#endif
