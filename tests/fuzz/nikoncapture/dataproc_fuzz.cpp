// Feeds the data procedure a sequence of deliveries with any flags, types,
// totals, offsets and lengths, and between them takes the camera record away
// or makes its file unwritable. After every call the transfer record, the
// camera's flags and the result code must be what a plain model of the
// gathering says, and a completed file must hold exactly the bytes delivered
// for it. Each chunk sits in a block of exactly its length, so a read past it
// (or a write past the gathering buffer) is caught by the address sanitizer.
//
// Input, operation after operation; a byte whose value modulo 8 is 7 is a
// control operation, chosen by the next byte modulo 5: camera record gone,
// file path unwritable, file path writable again, a call without a transfer
// record or without information, a delivery with a null chunk pointer of
// length 0. Any other byte is the flags of a delivery (raw: 0x10 file data,
// 0x01 removal), followed by its file type (modulo 6: 1, 2, 4, 0x101, 3, or
// 0x100), its total length, its start and its length (each a byte below 0xF0
// or 0xF0-0xFF and four big-endian bytes; the total is kept within 1 MiB and
// the length within 64 KiB by taking the value modulo the limit + 1) and its
// removal byte (low 7 bits: the removal flag; 0x80: the chunk pointer is
// null).

#include "CallBack.h"
#include "Function.h"
#include "cameradata.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

constexpr ULONG kTotalLimit = 1u << 20;
constexpr ULONG kLengthLimit = 1u << 16;
constexpr NKERROR kOverrun = -119;

void check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "data procedure: %s\n", what);
        std::abort();
    }
}

class InputBytes {
public:
    InputBytes(const uint8_t* d, size_t n) : data(d), size(n) {}
    bool atEnd() const { return pos >= size; }
    uint8_t byte() { return pos < size ? data[pos++] : 0; }
    ULONG number(ULONG limit)
    {
        const uint8_t b = byte();
        ULONG v = b;
        if (b >= 0xF0) {
            v = 0;
            for (int i = 0; i < 4; ++i)
                v = v << 8 | byte();
        }
        return v > limit ? v % (limit + 1) : v;
    }

private:
    const uint8_t* data;
    size_t size;
    size_t pos = 0;
};

// What the transfer should look like: the bytes gathered so far at their
// places, whether a buffer is held, and whether the transfer was refused.
struct Model {
    bool holding = false;
    bool refused = false;
    ULONG received = 0;
    ULONG total = 0;
    QByteArray bytes;
};

const char* extensionFor(ULONG type)
{
    switch (type) {
    case kNkMAIDFileDataType_JPEG: return ".jpg";
    case kNkMAIDFileDataType_TIFF: return ".tif";
    case kNkMAIDFileDataType_NEF: return ".nef";
    case kNkMAIDFileDataType_NDF: return ".ndf";
    default: return ".dat";
    }
}

struct Run {
    QTemporaryDir folder;
    QString writable;
    QString unwritable;
};

Run* run = nullptr;

class Transfer {
public:
    Transfer() : camera(new CameraData)
    {
        camera->filePath = run->writable;
        record.camera = camera.get();
    }
    ~Transfer() { free(record.buffer); } // as the Acquire's completion does

    void control(uint8_t which)
    {
        switch (which % 5) {
        case 0:
            camera.reset();
            check(record.camera.isNull(), "the record still names a deleted camera");
            return;
        case 1:
            if (camera)
                camera->filePath = run->unwritable;
            return;
        case 2:
            if (camera)
                camera->filePath = run->writable;
            return;
        case 3: {
            NkMAIDFileInfo info{};
            info.ulFlags = kNkMAIDDataObjType_File;
            check(DataProc(nullptr, &info, nullptr) == kOverrun, "a call without a transfer record");
            check(DataProc(&record, nullptr, nullptr) == kOverrun, "a call without information");
            compare();
            return;
        }
        default:
            deliver(kNkMAIDDataObjType_File, kNkMAIDFileDataType_JPEG, model.holding ? model.total : 0, 0, 0,
                    true);
            return;
        }
    }

    void deliver(ULONG flags, ULONG type, ULONG total, ULONG start, ULONG length, bool nullChunk,
                 UWORD removal = 0)
    {
        NkMAIDFileInfo info{};
        info.ulFlags = flags;
        info.ulFileDataType = type;
        info.ulTotalLength = total;
        info.ulStart = start;
        info.ulLength = length;
        info.fRemoveObject = removal;
        std::unique_ptr<char[]> chunk;
        if (!nullChunk) {
            chunk.reset(new char[length ? length : 1]);
            for (ULONG i = 0; i < length; ++i) {
                ++counter;
                chunk[i] = char(counter * 31 + (counter >> 8));
            }
        }
        const char* bytes = nullChunk ? nullptr : chunk.get();
        if (camera)
            camera->acquiring = 1;
        const bool removedBefore = camera && camera->fileRemoved;

        const NKERROR expected = expect(info, bytes);
        const NKERROR result = DataProc(&record, &info, const_cast<char*>(bytes));
        check(result == expected, "result code");
        if (camera) {
            const bool cleared = result == kNkMAIDResult_NoError;
            check(camera->acquiring == (cleared ? 0 : 1), "the camera's acquiring flag");
            check(camera->fileRemoved == (removedBefore || removeExpected), "the camera's removal flag");
        }
        compare();
    }

private:
    // Steps the model through one delivery and answers the expected result;
    // checks the written file when the delivery completes one.
    NKERROR expect(const NkMAIDFileInfo& info, const char* chunk)
    {
        removeExpected = false;
        if (!(info.ulFlags & kNkMAIDDataObjType_File))
            return kNkMAIDResult_NoError;
        if (model.refused)
            return kOverrun;
        if (model.received == 0 && !model.holding) {
            model.holding = true;
            model.total = info.ulTotalLength;
            model.bytes = QByteArray(int(model.total), '\0');
        }
        const quint64 end = quint64(model.received) + info.ulLength;
        if (end > model.total || (info.ulLength && !chunk)) {
            model = Model();
            model.refused = true;
            return kOverrun;
        }
        if (info.ulLength)
            std::memcpy(model.bytes.data() + model.received, chunk, info.ulLength);
        if (end < model.total) {
            model.received = ULONG(end);
            return kNkMAIDResult_NoError;
        }
        if (!camera || camera->filePath == run->unwritable)
            return kNkMAIDResult_FileWriteError;
        pendingFile = camera->filePath + QLatin1String(extensionFor(info.ulFileDataType));
        pendingBytes = model.bytes;
        QFile::remove(pendingFile);
        model = Model();
        removeExpected = info.fRemoveObject && (info.ulFlags & kNkMAIDDataObjFlag_Remove);
        return kNkMAIDResult_NoError;
    }

    void compare()
    {
        check(record.refused == model.refused, "refused");
        check((record.buffer != nullptr) == model.holding, "whether a buffer is held");
        check(record.received == model.received, "bytes received");
        if (model.holding)
            check(record.total == model.total, "total length");
        if (!pendingFile.isEmpty()) {
            QFile file(pendingFile);
            check(file.open(QIODevice::ReadOnly), "the completed file was not written");
            check(file.readAll() == pendingBytes, "the file's bytes differ from those delivered");
            file.close();
            QFile::remove(pendingFile);
            pendingFile.clear();
        }
    }

    std::unique_ptr<CameraData> camera;
    DataProcRecord record;
    Model model;
    QString pendingFile;
    QByteArray pendingBytes;
    bool removeExpected = false;
    unsigned counter = 0;
};

const ULONG kTypes[6] = {kNkMAIDFileDataType_JPEG, kNkMAIDFileDataType_TIFF, kNkMAIDFileDataType_NEF,
                         kNkMAIDFileDataType_NDF,  kNkMAIDFileDataType_Other, kNkMAIDFileDataType_UserType};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The data procedure logs refused deliveries; millions of them here.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString&) {
        if (type == QtFatalMsg)
            std::abort();
    });
    // Destroyed at exit, which removes the folder.
    static Run theRun;
    run = &theRun;
    run->writable = run->folder.filePath(QStringLiteral("image"));
    run->unwritable = run->folder.filePath(QStringLiteral("no-such-folder/image"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    InputBytes in(data, size);
    Transfer transfer;
    for (int ops = 0; !in.atEnd() && ops < 64; ++ops) {
        const uint8_t op = in.byte();
        if (op % 8 == 7) {
            transfer.control(in.byte());
            continue;
        }
        const ULONG type = kTypes[in.byte() % 6];
        const ULONG total = in.number(kTotalLimit);
        const ULONG start = in.number(~0u);
        const ULONG length = in.number(kLengthLimit);
        const uint8_t removal = in.byte();
        transfer.deliver(op, type, total, start, length, removal & 0x80, UWORD(removal & 0x7F));
    }
    return 0;
}
