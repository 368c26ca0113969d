/*
 * Tests the helpers that turn a capability's enumeration buffer into display texts.
 * packedStringTexts splits NUL-separated Latin-1 strings, valueTexts names fixed-size integers
 * read in host byte order, optionListTexts chooses between the two by the record's element type,
 * and optionBufferSize gives the bytes a record's elements need. Reading must stop at the buffer's
 * end or at the element count, whichever comes first.
 */
#include "optionlist.h"

#include "rowname.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace {

struct PackedCase {
    const char* name;
    std::string storage; // bytes around the buffer; only bufferSize of them are the buffer
    std::size_t bufferSize;
    std::size_t dataLength; // the record's element count
    QStringList texts;
};

void PrintTo(const PackedCase& c, std::ostream* os) {
    *os << c.name;
}

class PackedStringTest : public ::testing::TestWithParam<PackedCase> {};

TEST_P(PackedStringTest, ListsStringsInsideTheBuffer) {
    const PackedCase& c = GetParam();
    // Copy exactly the buffer so a read past it is caught by the sanitizer build.
    std::vector<char> buffer(c.storage.begin(), c.storage.begin() + long(c.bufferSize));
    EXPECT_EQ(QStringList(packedStringTexts(buffer.data(), buffer.size(), c.dataLength)), c.texts);
}

using namespace std::string_literals;

// The count and the buffer size bound the read together: count 7 over 4 bytes stops at byte 4, and
// count 3 over "AB\0CD\0" stops after "AB". A last string without a NUL runs to that limit.
const PackedCase packedCases[] = {
    {"A_and_BC", "A\0BC\0"s, 5, 5, {"A", "BC"}},
    {"empty_string_between_nuls_is_listed", "A\0\0B\0"s, 5, 5, {"A", "", "B"}},
    {"latin1_text", "\xE9t\xE9\0"s, 4, 4, {QString::fromLatin1("\xE9t\xE9")}},
    {"last_string_without_nul_taken_to_end", "A\0BC"s, 4, 4, {"A", "BC"}},
    {"count_beyond_buffer_stops_at_buffer", "A\0BCXYZ"s, 4, 7, {"A", "BC"}},
    {"count_shorter_than_buffer_stops_at_count", "AB\0CD\0"s, 6, 3, {"AB"}},
    {"nothing_to_read", "A\0"s, 2, 0, {}},
};

INSTANTIATE_TEST_SUITE_P(Packed, PackedStringTest, ::testing::ValuesIn(packedCases), RowName());

struct ValueCase {
    const char* name;
    std::vector<unsigned char> bytes; // the whole buffer
    std::size_t count;
    int elementSize;
    QStringList texts;
};

void PrintTo(const ValueCase& c, std::ostream* os) {
    *os << c.name;
}

// Copies each value's bytes in the machine's own order, so each element takes exactly sizeof(T)
// bytes, the width the case passes as elementSize.
template <typename T> std::vector<unsigned char> hostBytes(std::initializer_list<T> values) {
    std::vector<unsigned char> bytes(values.size() * sizeof(T));
    std::size_t at = 0;
    for (T v : values) {
        std::memcpy(bytes.data() + at, &v, sizeof v);
        at += sizeof v;
    }
    return bytes;
}

class ValueListTest : public ::testing::TestWithParam<ValueCase> {};

TEST_P(ValueListTest, NamesEachElementInsideTheBuffer) {
    const ValueCase& c = GetParam();
    // Every row names focus-mode values, so 0 to 2 give MF, AFs and AFc, and other values give
    // "FocusMode" with the number.
    EXPECT_EQ(QStringList(valueTexts(kNkMAIDCapability_FocusMode, c.bytes.data(), c.bytes.size(),
                                     c.count, c.elementSize)),
              c.texts);
}

const QStringList focusModes{"MF", "AFs", "AFc", "FocusMode 3"};

// Element sizes 1, 2, 4 and 8 are read, while 3, 0 and negative sizes give nothing. With count 2
// and size 4 over 6 bytes only the first full element is named, and the last 2 bytes are dropped.
const ValueCase valueCases[] = {
    {"focus_modes_0_to_3", hostBytes<quint32>({0, 1, 2, 3}), 4, 4, focusModes},
    {"two_byte_elements_read_at_their_size", hostBytes<quint16>({0, 1, 2, 3}), 4, 2, focusModes},
    {"one_byte_elements_read_at_their_size", hostBytes<quint8>({2, 0}), 2, 1, {"AFc", "MF"}},
    {"eight_byte_elements_read_at_their_size",
     hostBytes<quint64>({1, 3}),
     2,
     8,
     {"AFs", "FocusMode 3"}},
    {"count_beyond_buffer_lists_what_fits", hostBytes<quint32>({0, 1}), 5, 4, {"MF", "AFs"}},
    {"partial_last_element_is_dropped", {0, 0, 0, 0, 1, 0}, 2, 4, {"MF"}},
    {"element_size_3_gives_empty_list", {0, 0, 0, 1, 0, 0}, 2, 3, {}},
    {"element_size_0_gives_empty_list", {0, 0, 0, 0}, 1, 0, {}},
    {"negative_element_size_gives_empty_list", {0, 0, 0, 0}, 1, -4, {}},
};

INSTANTIATE_TEST_SUITE_P(Values, ValueListTest, ::testing::ValuesIn(valueCases), RowName());

// Sets only the element type, the count and the per-element byte size; every other field of the
// record stays zero.
NkMAIDEnum enumRecord(ULONG type, ULONG elements, SWORD size) {
    NkMAIDEnum record{};
    record.ulType = type;
    record.ulElements = elements;
    record.wPhysicalBytes = size;
    return record;
}

TEST(OptionList, DispatchesOnElementType) {
    const char packed[] = "A\0BC";
    EXPECT_EQ(
        QStringList(optionListTexts(kNkMAIDCapability_FocusMode,
                                    enumRecord(kNkMAIDArrayType_PackedString, 5, 1), packed, 5)),
        QStringList({"A", "BC"}));

    const std::vector<unsigned char> values = hostBytes<quint32>({2, 1});
    EXPECT_EQ(QStringList(optionListTexts(kNkMAIDCapability_FocusMode,
                                          enumRecord(kNkMAIDArrayType_Unsigned, 2, 4),
                                          values.data(), values.size())),
              QStringList({"AFc", "AFs"}));

    // An element type outside the two handled above, here 5, is expected to give an empty list
    // rather than texts.
    EXPECT_TRUE(optionListTexts(kNkMAIDCapability_FocusMode, enumRecord(5, 2, 4), values.data(),
                                values.size())
                    .isEmpty());
}

struct SizeCase {
    const char* name;
    ULONG elements;
    SWORD size;
    std::size_t bytes;
};

void PrintTo(const SizeCase& c, std::ostream* os) {
    *os << c.name;
}

class OptionBufferSizeTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(OptionBufferSizeTest, IsCountTimesSize) {
    const SizeCase& c = GetParam();
    EXPECT_EQ(optionBufferSize(enumRecord(kNkMAIDArrayType_Unsigned, c.elements, c.size)), c.bytes);
}

// The product is expected in size_t, so 0xFFFFFFFF elements of 0x7FFF bytes give the full product
// instead of a value wrapped to 32 bits. A size of zero or below gives 0.
const SizeCase sizeCases[] = {
    {"four_byte_values", 3, 4, 12},
    {"packed_string_bytes", 5, 1, 5},
    {"large_count_does_not_wrap", 0xFFFFFFFFu, 0x7FFF, std::size_t(0xFFFFFFFFu) * 0x7FFF},
    {"zero_size", 3, 0, 0},
    {"negative_size", 3, -2, 0},
    {"zero_count", 0, 4, 0},
};

INSTANTIATE_TEST_SUITE_P(Sizes, OptionBufferSizeTest, ::testing::ValuesIn(sizeCases), RowName());

} // namespace
