// Directory items, file streams and downloads.
#include "edscommon.h"
#include "journal.h"
#include "sdkcall.h"

#include "cf/cf.h"

#include <QCryptographicHash>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What EdsDownload answers when the progress callback asks it to stop.
constexpr EdsError kDownloadCancelled = EDS_ERR_INTERNAL_ERROR;

// Appends to a memory stream's buffer, or writes to a file stream's descriptor in a loop until
// every byte is out. A short write advances the pointer and tries again, and an EINTR is retried.
// Any other error or a zero return gives false, and by then written may already count part of the
// data. written counts the accepted bytes for both kinds of stream, and a stream that is not
// writable refuses at once.
bool writeAll(SimStream *s, const char *data, qint64 size)
{
    if (!s->writable)
        return false;
    if (s->kind == ObjKind::MemoryStream) {
        s->data.append(data, static_cast<int>(size));
        s->written += static_cast<quint64>(size);
        return true;
    }
    while (size > 0) {
        const ssize_t n = ::write(s->fd, data, static_cast<size_t>(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= n;
        s->written += static_cast<quint64>(n);
    }
    return true;
}

// Calls the stream's progress callback; true when it asks to cancel.
bool reportProgress(SimStream *s, EdsUInt32 percent)
{
    // cancel starts at 0, so a callback that never writes it lets the download continue.
    EdsBool cancel = 0;
    const EdsError r = s->progress(percent, s->progressContext, &cancel);
    // The callback's own return value is only journaled; only the cancel flag decides the result.
    journalCallback("progress", QJsonObject{{"stream", refName(s)}, {"percent", static_cast<qint64>(percent)}, {"cancel", cancel != 0}}, r);
    return cancel != 0;
}

// Completion and cancel only mark the item; the caller still releases it.
EdsError finishItem(const char *name, EdsDirectoryItemRef ref, bool SimDirItem::*flag)
{
    SdkCall call(name);
    call.ref("item", ref);
    EdsError rc;
    // An injected fault for this call name ends the call before the handle is even checked.
    if (call.fault(&rc))
        return call.done(rc);
    auto *item = world().as<SimDirItem>(ref, ObjKind::DirItem);
    if (!item)
        return call.done(EDS_ERR_INVALID_HANDLE);
    // flag is a member pointer, so one body serves both completion and cancel. A second call sets
    // the flag again and still answers OK.
    item->*flag = true;
    return call.done(EDS_ERR_OK);
}

} // namespace

extern "C" {

// refused() answers injected faults and a null out pointer before the handle is looked up.
EdsError EdsGetDirectoryItemInfo(EdsDirectoryItemRef inDirItemRef, EdsDirectoryItemInfo *outDirItemInfo)
{
    SdkCall call("EdsGetDirectoryItemInfo");
    call.ref("item", inDirItemRef);
    EdsError rc;
    if (call.refused(&rc, outDirItemInfo))
        return rc;
    auto *item = world().as<SimDirItem>(inDirItemRef, ObjKind::DirItem);
    if (!item)
        return call.done(EDS_ERR_INVALID_HANDLE);
    // Zeroing first leaves every unset field at 0 and provides the name's terminating NUL, because
    // the copy below writes at most kEdsMaxNameLength - 1 bytes.
    std::memset(outDirItemInfo, 0, sizeof *outDirItemInfo);
    outDirItemInfo->size = static_cast<EdsUInt32>(item->bytes.size());
    const QByteArray name = item->name.toUtf8().left(kEdsMaxNameLength - 1);
    std::memcpy(outDirItemInfo->fileName, name.constData(), static_cast<size_t>(name.size()));
    call.out("fileName", item->name).out("size", item->bytes.size());
    return call.done(EDS_ERR_OK);
}

EdsError EdsCreateFileStreamEx(CFURLRef inURL, EdsFileCreateDisposition inCreateDisposition, EdsAccess inDesiredAccess,
                               EdsStreamRef *outStream)
{
    SdkCall call("EdsCreateFileStreamEx");
    char path[4096];
    // The path is converted before the journal line is built so that the line can show it. A null
    // URL, or a path that does not fit the 4096-byte buffer, leaves havePath false. That becomes
    // INVALID_PARAMETER only after the fault and out-pointer checks.
    const bool havePath = inURL && CFURLGetFileSystemRepresentation(inURL, true, reinterpret_cast<UInt8 *>(path), sizeof path);
    call.arg("path", havePath ? QJsonValue(QString::fromUtf8(path)) : QJsonValue::Null)
        .arg("disposition", static_cast<int>(inCreateDisposition))
        .arg("access", static_cast<int>(inDesiredAccess));
    EdsError rc;
    if (call.refused(&rc, outStream))
        return rc;
    *outStream = nullptr;
    if (!havePath)
        return call.done(EDS_ERR_INVALID_PARAMETER);
    // O_CLOEXEC keeps the descriptor out of child processes started with exec.
    int flags = O_CLOEXEC;
    switch (inDesiredAccess) {
    case kEdsAccess_Read: flags |= O_RDONLY; break;
    case kEdsAccess_Write: flags |= O_WRONLY; break;
    case kEdsAccess_ReadWrite: flags |= O_RDWR; break;
    default: return call.done(EDS_ERR_INVALID_PARAMETER);
    }
    switch (inCreateDisposition) {
    // Because of O_EXCL, CreateNew on a file that already exists fails here with FILE_IO_ERROR.
    case kEdsFileCreateDisposition_CreateNew: flags |= O_CREAT | O_EXCL; break;
    case kEdsFileCreateDisposition_CreateAlways: flags |= O_CREAT | O_TRUNC; break;
    case kEdsFileCreateDisposition_OpenExisting: break;
    case kEdsFileCreateDisposition_OpenAlways: flags |= O_CREAT; break;
    case kEdsFileCreateDisposition_TruncateExisting: flags |= O_TRUNC; break;
    default: return call.done(EDS_ERR_INVALID_PARAMETER);
    }
    // The 0644 mode applies only when open creates the file.
    const int fd = ::open(path, flags, 0644);
    if (fd < 0)
        return call.done(EDS_ERR_FILE_IO_ERROR);
    auto *s = world().take(new SimStream(ObjKind::FileStream));
    s->fd = fd;
    s->path = QString::fromUtf8(path);
    // writeAll rejects writes to a read-only stream, so downloading into one ends with
    // FILE_IO_ERROR.
    s->writable = inDesiredAccess != kEdsAccess_Read;
    *outStream = s;
    call.ref("stream", s);
    return call.done(EDS_ERR_OK);
}

// The callback, option and context are stored on the stream for EdsDownload to read later. A null
// callback turns progress reporting off, because EdsDownload tests s->progress first.
EdsError EdsSetProgressCallback(EdsBaseRef inRef, EdsProgressCallback inProgressCallback,
                                EdsProgressOption inProgressOption, EdsVoid *inContext)
{
    SdkCall call("EdsSetProgressCallback");
    call.ref("ref", inRef).arg("option", static_cast<int>(inProgressOption)).arg("context", inContext != nullptr);
    EdsError rc;
    if (call.fault(&rc))
        return call.done(rc);
    SimStream *s = world().stream(inRef);
    if (!s)
        return call.done(EDS_ERR_INVALID_HANDLE);
    s->progress = inProgressCallback;
    s->progressOption = inProgressOption;
    s->progressContext = inContext;
    return call.done(EDS_ERR_OK);
}

// Copies the first min(inReadSize, item size) bytes of the item into the stream in
// cam->progressSteps slices. With the Periodically option it reports progress after each slice;
// with the Done option it reports once, at 100, after the last slice.
EdsError EdsDownload(EdsDirectoryItemRef inDirItemRef, EdsUInt32 inReadSize, EdsStreamRef outStream)
{
    SdkCall call("EdsDownload");
    call.ref("item", inDirItemRef).arg("size", static_cast<qint64>(inReadSize)).ref("stream", outStream);
    EdsError rc;
    if (call.fault(&rc))
        return call.done(rc);
    SimWorld &w = world();
    auto *item = w.as<SimDirItem>(inDirItemRef, ObjKind::DirItem);
    SimStream *s = w.stream(outStream);
    if (!item || !s)
        return call.done(EDS_ERR_INVALID_HANDLE);
    const SimCamera *cam = w.camera(item->cameraId);
    if (!cam || !cam->connected)
        return call.done(EDS_ERR_COMM_DISCONNECTED);
    // An item marked by EdsDownloadCancel cannot be downloaded again.
    if (item->cancelled)
        return call.done(EDS_ERR_INVALID_PARAMETER);
    const qint64 total = qMin<qint64>(inReadSize, item->bytes.size());
    const int steps = cam->progressSteps;
    const bool periodic = s->progress && s->progressOption == kEdsProgressOption_Periodically;
    qint64 done = 0;
    for (int i = 1; i <= steps; ++i) {
        // Integer division rounds each slice end down, and the last end equals total, so each byte
        // is written once. Example: total 10 and steps 3 give ends 3, 6, 10 and percents 33, 66,
        // 100. With steps 0 the loop does not run, done stays 0 and the call still succeeds.
        const qint64 end = total * i / steps;
        // A failure partway through leaves the earlier slices in the stream, and downloaded stays
        // unset.
        if (!writeAll(s, item->bytes.constData() + done, end - done))
            return call.done(EDS_ERR_FILE_IO_ERROR);
        done = end;
        const auto percent = static_cast<EdsUInt32>(100 * i / steps);
        // A cancel from the callback stops at once, leaving the slices written so far.
        if (periodic && reportProgress(s, percent))
            return call.done(kDownloadCancelled);
    }
    // Under the Done option a cancel still answers cancelled even though every byte is already
    // written.
    if (s->progress && s->progressOption == kEdsProgressOption_Done && reportProgress(s, 100))
        return call.done(kDownloadCancelled);
    // downloaded is set only after a full copy that nobody cancelled.
    item->downloaded = true;
    call.out("fileName", item->name).out("written", done);
    // Hashing a large file costs about as much as writing it: only for a reader.
    if (journal::enabled())
        call.out("sha256", QString::fromLatin1(
                               QCryptographicHash::hash(item->bytes.left(static_cast<int>(done)), QCryptographicHash::Sha256).toHex()));
    return call.done(EDS_ERR_OK);
}

EdsError EdsDownloadComplete(EdsDirectoryItemRef inDirItemRef)
{
    return finishItem("EdsDownloadComplete", inDirItemRef, &SimDirItem::completed);
}

EdsError EdsDownloadCancel(EdsDirectoryItemRef inDirItemRef)
{
    return finishItem("EdsDownloadCancel", inDirItemRef, &SimDirItem::cancelled);
}

} // extern "C"
