// The loops bank: byte layout, round trip, and banks that are cut short or lie about their sizes.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "host/engine/LoopBank.h"

namespace {

// Reads a big-endian number, the order of the bank's header fields. The bytes are widened before
// shifting, since a byte of 0x80 or more shifted by 24 would overflow an int.
uint32_t Big(const std::vector<uint8_t>& b, size_t at)
{
    return ((uint32_t)b[at] << 24) | ((uint32_t)b[at + 1] << 16) | ((uint32_t)b[at + 2] << 8) | b[at + 3];
}
// The floats inside the chunk are little-endian, unlike the header. Building the bits from bytes
// gives the same result on any host, and memcpy turns them into a float without breaking aliasing
// rules.
float LeFloat(const std::vector<uint8_t>& b, size_t at)
{
    float f;
    uint32_t v = (uint32_t)b[at] | ((uint32_t)b[at + 1] << 8) | ((uint32_t)b[at + 2] << 16) | ((uint32_t)b[at + 3] << 24);
    std::memcpy(&f, &v, 4);
    return f;
}

} // namespace

TEST(LoopBank, LayoutOfADefaultBank)
{
    std::vector<CLoopSlot> slots(8);
    std::vector<uint8_t> b = BuildLoopBank(slots.data());
    // The chunk is 16 key floats (64 bytes) and 8 programs. A program has a 24-byte name and 16
    // entries of 348 bytes, a 256-byte path plus 23 floats: 64 + 8 * (24 + 16 * 348) = 44800.
    ASSERT_EQ(b.size(), 160u + 44800u);
    EXPECT_EQ(std::memcmp(b.data(), "CcnK", 4), 0);
    EXPECT_EQ(Big(b, 4), 0u);
    EXPECT_EQ(std::memcmp(b.data() + 8, "FBCh", 4), 0);
    EXPECT_EQ(Big(b, 12), 1u);
    EXPECT_EQ(std::memcmp(b.data() + 16, "p0g8", 4), 0);
    EXPECT_EQ(Big(b, 20), 1u);
    EXPECT_EQ(Big(b, 24), 8u);
    for (size_t i = 28; i < 156; ++i)
        ASSERT_EQ(b[i], 0) << i;
    EXPECT_EQ(Big(b, 156), 44800u);
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(LeFloat(b, 160 + 4 * (size_t)k), 36.0f + k);
    // Program 1: name "-", entry 1 at 224 + 24.
    EXPECT_STREQ(reinterpret_cast<const char*>(b.data() + 224), "-");
    size_t entry = 224 + 24;
    EXPECT_EQ(b[entry], 0);
    EXPECT_EQ(LeFloat(b, entry + 256), 0.768621802f);
    EXPECT_EQ(LeFloat(b, entry + 256 + 8 * 4), 1.0f);  // parameter 9
    EXPECT_EQ(LeFloat(b, entry + 256 + 11 * 4), 36.0f); // root key
    EXPECT_EQ(LeFloat(b, entry + 256 + 12 * 4), 120.0f);
    EXPECT_EQ(LeFloat(b, entry + 256 + 13 * 4), 1.0f);
    EXPECT_EQ(LeFloat(b, entry + 256 + 22 * 4), 0.0f); // onset count
    // One entry further on, 348 bytes later, the root key has risen by one, in step with the key
    // table that starts at 36.
    EXPECT_EQ(LeFloat(b, entry + 348 + 256 + 11 * 4), 37.0f);
}

TEST(LoopBank, RoundTripWithOnsets)
{
    std::vector<CLoopSlot> slots(8);
    std::strcpy(slots[4].name, "5");
    std::strcpy(slots[4].paths[7], "\\Kit\\Kit_5_8.mp3");
    slots[4].params[9][7] = 0.25f;
    slots[4].params[10][7] = 0.75f;
    slots[4].tempos[7] = 133.5f;
    slots[4].kinds[7] = 2.0f;
    slots[4].onsets[7] = {0.3f, 0.4f, 0.5f};
    // The last entry of the last program also gets an onset, so both ends of the variable-length
    // data are covered.
    slots[7].onsets[15] = {0.9f};
    std::vector<uint8_t> b = BuildLoopBank(slots.data());
    // Four onsets in total, 3 and 1, add 4 bytes each, and the size field in the header has to
    // grow by the same 16.
    EXPECT_EQ(b.size(), 160u + 44800u + 16u);
    EXPECT_EQ(Big(b, 156), 44800u + 16u);
    std::vector<CLoopSlot> back(8);
    ASSERT_EQ(ParseLoopBank(b.data(), b.size(), back.data()), LoopBankRead::Read);
    EXPECT_STREQ(back[4].name, "5");
    EXPECT_STREQ(back[4].paths[7], "\\Kit\\Kit_5_8.mp3");
    EXPECT_EQ(back[4].params[9][7], 0.25f);
    EXPECT_EQ(back[4].tempos[7], 133.5f);
    EXPECT_EQ(back[4].onsets[7], (std::vector<float>{0.3f, 0.4f, 0.5f}));
    EXPECT_EQ(back[7].onsets[15], std::vector<float>{0.9f});
    // Building the bank again and comparing bytes also covers fields not checked singly, such as
    // kinds and params[10].
    EXPECT_EQ(BuildLoopBank(back.data()), b);
}

TEST(LoopBank, HostileBanksAreRefusedWithoutReadingPastTheirEnd)
{
    std::vector<CLoopSlot> slots(8);
    // Gives the good bank an onset, so that an empty list after a refused read shows that nothing
    // was taken over.
    slots[0].onsets[0] = {0.5f};
    const std::vector<uint8_t> good = BuildLoopBank(slots.data());
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> spoil;
    };
    // The size cases edit the big-endian field at 156: 0x7F in its top byte claims about 2 billion
    // bytes, while 16 is less than the 64-byte key table. The onset cases overwrite the last float
    // of the first entry, at offset 592.
    const Case cases[] = {
        {"too short for the key table", [](std::vector<uint8_t>& b) { b.resize(200); }},
        {"cut in the middle", [](std::vector<uint8_t>& b) { b.resize(b.size() / 2); }},
        {"wrong magic", [](std::vector<uint8_t>& b) { b[0] = 'X'; }},
        {"not a chunk bank", [](std::vector<uint8_t>& b) { std::memcpy(b.data() + 8, "FxBk", 4); }},
        {"another plug-in", [](std::vector<uint8_t>& b) { std::memcpy(b.data() + 16, "abcd", 4); }},
        {"chunk size past the end", [](std::vector<uint8_t>& b) { b[156] = 0x7F; }},
        {"chunk size too small", [](std::vector<uint8_t>& b) { b[157] = 0; b[158] = 0; b[159] = 16; }},
        {"huge onset count",
         [](std::vector<uint8_t>& b) {
             // At 4 bytes each this asks for 4e9 bytes, more than a signed 32-bit size can hold.
             float n = 1e9f;
             std::memcpy(b.data() + 224 + 24 + 256 + 22 * 4, &n, 4);
         }},
        {"negative onset count",
         [](std::vector<uint8_t>& b) {
             float n = -3.0f;
             std::memcpy(b.data() + 224 + 24 + 256 + 22 * 4, &n, 4);
         }},
        {"NaN onset count",
         [](std::vector<uint8_t>& b) {
             // NaN compares false with everything, so a range check that only looks for values too
             // small or too large would let it through.
             uint32_t nan = 0x7FC00000u;
             std::memcpy(b.data() + 224 + 24 + 256 + 22 * 4, &nan, 4);
         }},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> b = good;
        c.spoil(b);
        std::vector<CLoopSlot> out(8);
        EXPECT_EQ(ParseLoopBank(b.data(), b.size(), out.data()), LoopBankRead::Invalid) << c.what;
        // A refused bank must leave the slots at their defaults, with no half-read program.
        EXPECT_STREQ(out[0].name, "-") << c.what;
        EXPECT_TRUE(out[0].onsets[0].empty()) << c.what;
    }
    // Unterminated texts are cut at their field's end.
    std::vector<uint8_t> b = good;
    // Both fields are filled to their last byte, so an unbounded string read would run on into the
    // next field. The bank is still accepted, with one byte of each field given up for the
    // terminator: 23 and 255 characters.
    std::memset(b.data() + 224, 'A', 24);
    std::memset(b.data() + 224 + 24, 'B', 256);
    std::vector<CLoopSlot> out(8);
    ASSERT_EQ(ParseLoopBank(b.data(), b.size(), out.data()), LoopBankRead::Read);
    EXPECT_EQ(std::strlen(out[0].name), 23u);
    EXPECT_EQ(std::strlen(out[0].paths[0]), 255u);
}
