// A waited command whose wait a failing step ends before the module completes
// it: the module completes it at a later step and fills its records then.
// The caller's memory must hold, when the glue returns and after the late
// completion, what it held before the call: the read never came, so nothing
// of the module's copy may reach it (checked here byte for byte). A local of
// a glue helper that has returned meanwhile, or a buffer the glue freed, is
// checked by the sanitized build, which reports the late write into the gone
// frame or the freed buffer.
#include "Function.h"
#include "simglue.h"

#include <QByteArray>
#include <QJsonObject>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <vector>

namespace {

constexpr int kMemory = 4096;

// Memory a call writes into: a record at the start, a buffer behind it, and a
// buffer kept between reads, as live view keeps its frame buffer.
struct Memory {
    std::vector<unsigned char> bytes = std::vector<unsigned char>(kMemory, 0xA5);
    QByteArray kept = QByteArray(kMemory, char(0x5A));
    NKPARAM record() { return reinterpret_cast<NKPARAM>(bytes.data()); }
    void* buffer() { return bytes.data() + 1024; }
};

// The kept buffer's bytes as they are now, not shared with it.
QByteArray contentOf(const QByteArray& kept) {
    return kept.isNull() ? QByteArray() : QByteArray(kept.constData(), kept.size());
}

struct LateRow {
    const char* name;
    const char* timed; // the call whose completion comes late
    // Work that completes as usual before the call, so what it writes is
    // part of the memory as it was before the call. May be null.
    bool (*prepare)(LPRefObj source, Memory& memory);
    BOOL (*call)(LPRefObj source, Memory& memory);
    BOOL answer;            // what the glue returns: a read that never came is no answer
    const char* completion; // as the module journals it, once it comes
};

void PrintTo(const LateRow& row, std::ostream* os) {
    *os << row.name;
}

BOOL get(LPRefObj source, ULONG capId, ULONG dataType, Memory& memory) {
    return Command_CapGet(source, capId, dataType, memory.record());
}

// The elements of the focus mode: a record that a get has sized, pointing at
// the caller's buffer.
bool sizeEnumElements(LPRefObj source, Memory& memory) {
    auto* record = reinterpret_cast<NkMAIDEnum*>(memory.record());
    std::memset(record, 0, sizeof *record);
    if (!Command_CapGet(source, kNkMAIDCapability_FocusMode, kNkMAIDDataType_EnumPtr,
                        memory.record()))
        return false;
    record->pData = memory.buffer();
    return true;
}

BOOL enumElements(LPRefObj source, Memory& memory) {
    return Command_CapGetArray(source, kNkMAIDCapability_FocusMode, kNkMAIDDataType_EnumPtr,
                               memory.record());
}

ULONG* capCountIn(Memory& memory) {
    return reinterpret_cast<ULONG*>(memory.record());
}

LPNkMAIDCapInfo* capArrayIn(Memory& memory) {
    return reinterpret_cast<LPNkMAIDCapInfo*>(memory.bytes.data() + 8);
}

bool noCapabilities(LPRefObj, Memory& memory) {
    *capCountIn(memory) = 0;
    *capArrayIn(memory) = nullptr;
    return true;
}

BOOL capabilities(LPRefObj source, Memory& memory) {
    return EnumCapabilities(source, capCountIn(memory), capArrayIn(memory));
}

bool liveViewOn(LPRefObj source, Memory&) {
    return Command_CapSet(source, kNkMAIDCapability_LiveViewStatus, kNkMAIDDataType_Unsigned, 1);
}

// A frame read into a buffer that the caller frees at once, or into the one
// it keeps between frames.
BOOL readFrame(LPRefObj source, QByteArray* kept) {
    NkMAIDArray frame;
    std::memset(&frame, 0, sizeof frame);
    const BOOL read = GetArrayCapability(source, kNkMAIDCapability_GetLiveViewImage, &frame, kept);
    if (!kept)
        free(frame.pData);
    return read;
}

BOOL liveViewFrame(LPRefObj source, Memory&) {
    return readFrame(source, nullptr);
}

BOOL liveViewFrameKept(LPRefObj source, Memory& memory) {
    return readFrame(source, &memory.kept);
}

class LateCompletion : public SimGlue, public ::testing::WithParamInterface<LateRow> {
protected:
    int timedCompletions(const LateRow& row) const {
        const Lines lines = completions();
        return int(std::count(lines.begin(), lines.end(), row.completion));
    }
};

TEST_P(LateCompletion, LeavesTheCallersMemoryAsItWasBeforeTheCall) {
    const LateRow& row = GetParam();
    start(R"({"cameras":[{"id":5}]})");
    LPRefObj source = add(module, 5);
    ASSERT_NE(source, nullptr);
    Memory memory;
    if (row.prepare) {
        ASSERT_TRUE(row.prepare(source, memory));
    }
    control({{"cmd", "timing"}, {"call", row.timed}, {"steps", 2}});
    control({{"cmd", "fault"}, {"call", "Async"}, {"result", -122}});
    mark();

    const std::vector<unsigned char> before = memory.bytes;
    EXPECT_EQ(row.call(source, memory), row.answer);
    EXPECT_TRUE(memory.bytes == before) << "the glue wrote a read that never came";
    // The kept buffer may be given up to the command, but what the caller
    // still holds must not change under it.
    const QByteArray keptAtReturn = contentOf(memory.kept);
    EXPECT_EQ(timedCompletions(row), 0) << "the wait ended before the completion";

    for (int i = 0; i < 20 && pendingWork() > 0; ++i) // long after the glue returned
        Command_Async(module);
    EXPECT_EQ(timedCompletions(row), 1);
    EXPECT_TRUE(memory.bytes == before) << "the late completion wrote into the caller's memory";
    EXPECT_TRUE(contentOf(memory.kept) == keptAtReturn)
        << "the late completion wrote into the buffer the caller keeps";
}

INSTANTIATE_TEST_SUITE_P(
    Types, LateCompletion,
    ::testing::Values(
        // The caller's own memory.
        LateRow{"boolean", "CapGet:0x81AF", nullptr,
                [](LPRefObj s, Memory& m) { return get(s, 0x81AF, kNkMAIDDataType_BooleanPtr, m); },
                0, "CapGet 0x81AF 0"},
        LateRow{
            "unsigned", "CapGet:0x81D7", nullptr,
            [](LPRefObj s, Memory& m) { return get(s, 0x81D7, kNkMAIDDataType_UnsignedPtr, m); }, 0,
            "CapGet 0x81D7 0"},
        LateRow{"integer", "CapGet:0x31", nullptr,
                [](LPRefObj s, Memory& m) { return get(s, 0x31, kNkMAIDDataType_IntegerPtr, m); },
                0, "CapGet 0x31 0"},
        LateRow{"range", "CapGet:0x8248", nullptr,
                [](LPRefObj s, Memory& m) { return get(s, 0x8248, kNkMAIDDataType_RangePtr, m); },
                0, "CapGet 0x8248 0"},
        LateRow{"point", "CapGet:0x824A", nullptr,
                [](LPRefObj s, Memory& m) { return get(s, 0x824A, kNkMAIDDataType_PointPtr, m); },
                0, "CapGet 0x824A 0"},
        LateRow{"enum_record", "CapGet:0x8120", nullptr,
                [](LPRefObj s, Memory& m) { return get(s, 0x8120, kNkMAIDDataType_EnumPtr, m); }, 0,
                "CapGet 0x8120 0"},
        LateRow{"enum_elements", "CapGetArray:0x8120", sizeEnumElements, enumElements, 0,
                "CapGetArray 0x8120 0"},
        // The count of a description fetch, which then fetches nothing.
        LateRow{"capability_count", "CapCount:source", noCapabilities, capabilities, 0,
                "CapCount 0x0 0"},
        // Locals of the glue's helpers, gone when the completion comes.
        LateRow{"boolean_before_its_write", "CapGet:0x81AF", nullptr,
                [](LPRefObj s, Memory&) { return SetBoolCapability(s, 0x81AF, true); }, 0,
                "CapGet 0x81AF 0"},
        LateRow{"unsigned_before_its_write", "CapGet:0x823C", nullptr,
                [](LPRefObj s, Memory&) { return SetUnsignedCapability(s, 0x823C, 1); }, 0,
                "CapGet 0x823C 0"},
        LateRow{"child_list", "CapGet:0x7", nullptr,
                [](LPRefObj s, Memory&) {
                    ULONG id = 0;
                    return SelectItem(s, &id);
                },
                0, "CapGet 0x7 0"},
        LateRow{"live_view_frame", "CapGetArray:0x8247", liveViewOn, liveViewFrame, 0,
                "CapGetArray 0x8247 0"},
        LateRow{"live_view_frame_into_a_kept_buffer", "CapGetArray:0x8247", liveViewOn,
                liveViewFrameKept, 0, "CapGetArray 0x8247 0"}),
    [](const auto& p) { return std::string(p.param.name); });

// A description fetch whose wait a failing step ends: the object keeps the
// descriptions it had, rather than ones that never came.
struct FetchRow {
    const char* name;
    const char* timed;
};

void PrintTo(const FetchRow& row, std::ostream* os) {
    *os << row.name;
}

class LateDescriptions : public SimGlue, public ::testing::WithParamInterface<FetchRow> {};

TEST_P(LateDescriptions, LeaveTheFormerInPlace) {
    start(R"({"cameras":[{"id":5}]})");
    LPRefObj source = add(module, 5);
    ASSERT_NE(source, nullptr);
    const ULONG countBefore = source->capCount;
    const LPNkMAIDCapInfo arrayBefore = source->capArray;
    control({{"cmd", "timing"}, {"call", GetParam().timed}, {"steps", 2}});
    control({{"cmd", "fault"}, {"call", "Async"}, {"result", -122}});

    EXPECT_FALSE(EnumCapabilities(source, &source->capCount, &source->capArray));
    EXPECT_EQ(source->capCount, countBefore);
    EXPECT_EQ(source->capArray, arrayBefore);
    EXPECT_NE(GetCapInfo(source, kNkMAIDCapability_Capture), nullptr);
    for (int i = 0; i < 20 && pendingWork() > 0; ++i)
        Command_Async(module);
    EXPECT_EQ(source->capCount, countBefore);
    EXPECT_TRUE(
        CheckCapabilityOperation(source, kNkMAIDCapability_CameraType, kNkMAIDCapOperation_Get));
}

INSTANTIATE_TEST_SUITE_P(Abandoned, LateDescriptions,
                         ::testing::Values(FetchRow{"count", "CapCount:source"},
                                           FetchRow{"descriptions", "CapInfo:source"}),
                         [](const auto& p) { return std::string(p.param.name); });

} // namespace
