// Downloads of the files of a shot, one per object event, queued by the
// object-event handler so that they run after the capture has been answered.
#include "canonedsinterface.h"

#include "canoncallbacks.h"
#include "canonedsstate.h"
#include "canonresults.h"
#include "cf/cf.h"
#include "downloadtarget.h"
#include "progressfunc.h"

#include <QDebug>
#include <QFile>

namespace {

// Both hold one reference each, given back at the end of the download.
struct TargetRefs {
    CFStringRef string = nullptr;
    CFURLRef url = nullptr;

    ~TargetRefs()
    {
        if (url)
            CFRelease(url);
        if (string)
            CFRelease(string);
    }
};

// Tells the host, as the camera would, that the shot's file was not saved.
void reportDownloadError(CameraData* record, EdsError err)
{
    qDebug("Download error 0x%X\n", err);
    handleStateEvent(kEdsStateEvent_CaptureError, 0, record->owner);
}

// Downloads item into the target named by refs; answers the first error. The
// image counts once the file stream exists. The item stays the caller's. A
// file the stream created but the download did not fill is removed, so the
// host never finds a cut image under the name it asked for.
EdsError transfer(CameraData* record, EdsDirectoryItemRef item, EdsUInt32 size,
                  const TargetRefs& refs, const char* target)
{
    EdsStreamRef stream = nullptr;
    EdsError err = EdsCreateFileStreamEx(refs.url, kEdsFileCreateDisposition_CreateAlways,
                                         kEdsAccess_ReadWrite, &stream);
    if (err != EDS_ERR_OK) {
        ++record->imagesDone;
        EdsDownloadCancel(item);
        return err;
    }
    err = EdsSetProgressCallback(stream, ProgressFunc, kEdsProgressOption_Periodically, record);
    if (err == EDS_ERR_OK)
        err = EdsDownload(item, size, stream);
    ++record->imagesDone;
    if (err != EDS_ERR_OK) {
        EdsDownloadCancel(item);
        EdsRelease(stream);
        QFile::remove(QString::fromUtf8(target));
        return err;
    }
    err = EdsDownloadComplete(item);
    if (record->imagesDone == record->imagesExpected)
        ProgressFunc(100, record, nullptr);
    EdsRelease(stream);
    return err;
}

}  // namespace

void CanonEdsInterface::_downloadImage(quint32 cameraRef, quint32 dirRef)
{
    // The parked item is ours from here, whatever becomes of the download.
    EdsDirectoryItemRef item = d->parkedItems.take(dirRef);
    if (!item)
        return;
    CameraData* record = openRecord(cameraRef);
    if (!record) {
        // Nobody will ever take it again: give it back rather than leak it.
        EdsRelease(item);
        return;
    }

    ProgressFunc(0, record, nullptr);

    EdsDirectoryItemInfo info = {};
    EdsError err = EdsGetDirectoryItemInfo(item, &info);
    if (err != EDS_ERR_OK) {
        qDebug("Error get directory item info 0x%X", err);
        reportDownloadError(record, err);
        EdsRelease(item);
        return;
    }
    // The SDK promises a NUL within the name; a camera that breaks it must
    // not take us past the field.
    info.fileName[sizeof info.fileName - 1] = '\0';
    qDebug("directoryItemInfo: %s", info.fileName);
    qDebug("FILE: %s", record->filePath);

    if (isThumbnail(info.fileName)) {
        qDebug("Ignoring .THM file\n");
        EdsDownloadCancel(item);
        qDebug("Download complete\n");
        EdsRelease(item);
        return;
    }

    char target[sizeof record->filePath];
    makeDownloadTarget(target, sizeof target, record->filePath, info.fileName,
                       sizeof info.fileName);
    qDebug("FILE: %s", target);

    TargetRefs refs;
    refs.string = CFStringCreateWithBytes(kCFAllocatorDefault,
                                          reinterpret_cast<const UInt8*>(target),
                                          CFIndex(strlen(target)), kCFStringEncodingUTF8, false);
    if (!refs.string) {
        qDebug("Could not create filePath");
        err = CanonResult::NoPathString;
    } else {
        refs.url = CFURLCreateWithFileSystemPath(kCFAllocatorDefault, refs.string,
                                                 kCFURLPOSIXPathStyle, false);
        if (!refs.url) {
            qDebug("Could not create fileRef");
            err = CanonResult::NoPathUrl;
        } else {
            err = transfer(record, item, info.size, refs, target);
        }
    }

    if (err != EDS_ERR_OK)
        reportDownloadError(record, err);
    else
        qDebug("Download complete\n");
    EdsRelease(item);
}
