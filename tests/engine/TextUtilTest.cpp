/*
 * Checks the text, path, colour, byte-order, time-search and window-rectangle helpers against
 * tables of inputs with results written out by hand. The tests share no state, so they can run in
 * any order. Several output buffers start with junk, so a helper that leaves its output untouched
 * is caught. Two checks go further than a table: gain text is parsed and formatted again, and the
 * time search is compared with a plain linear scan.
 */
#include "host/engine/TextUtil.h"
#include "host/engine/WindowRect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

// A field counts only once its semicolon is reached, so "tail" and "no separator" add nothing
// while ";;" gives two empty fields. In the zero case the line ends after B, which then has no
// semicolon and is dropped.
TEST(SplitLine, FieldsEndAtSemicolons)
{
    struct Case {
        std::string line;
        std::vector<std::string> fields;
    } cases[] = {
        {"NOTE;1.5;60;;tail", {"NOTE", "1.5", "60", ""}},
        {";;", {"", ""}},
        {"no separator", {}},
        {"", {}},
        {std::string("A;B\0C;", 6), {"A"}}, // a zero ends the line
    };
    for (const Case& c : cases) {
        // Starts non-empty to show that the old contents are replaced, not appended to.
        std::vector<std::string> fields{"stale"};
        SplitLine(c.line, fields);
        EXPECT_EQ(fields, c.fields) << c.line;
    }
}

// The 88 characters over the limit are dropped and do not spill into a field of their own, so y is
// still the second field.
TEST(SplitLine, LongFieldKeepsItsFirst512Characters)
{
    std::vector<std::string> fields;
    SplitLine(std::string(600, 'x') + ";y;", fields);
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_EQ(fields[0], std::string(512, 'x'));
    EXPECT_EQ(fields[1], "y");
}

// Levels below 1 read "oo". At level 127 mode 1 shows 6.0 dB where mode 0 shows 0.0 dB.
TEST(FormatGainDb, Scales)
{
    struct Case {
        float level;
        int mode;
        const char* text;
    } cases[] = {
        {0.5f, 0, "oo"},      {0.0f, 0, "oo"},      {1.0f, 0, "-47.4dB"}, {64.0f, 0, "-12.0dB"},
        {96.0f, 0, "-5.8dB"}, {127.0f, 0, "0.0dB"}, {127.0f, 1, "6.0dB"},  {-5.0f, 1, "oo"},
    };
    for (const Case& c : cases) {
        char out[32];
        FormatGainDb(c.level, out, c.mode);
        EXPECT_STREQ(out, c.text) << c.level << " mode " << c.mode;
    }
    // Room for three characters and the terminator, so "0.0dB" is cut to "0.0".
    char small[4];
    FormatGainDb(127.0f, small, 0);
    EXPECT_STREQ(small, "0.0");
    char nan[32];
    FormatGainDb(std::nanf(""), nan, 0);
    EXPECT_STRNE(nan, "oo"); // not a number is not below 1
}

// What the readout shows, typed back, gives the level it was shown for.
TEST(ParseGainDb, ReadsBackWhatTheReadoutShows)
{
    // The two texts are compared, not the levels: the readout has one decimal, so parsing it gives
    // a nearby level, which must still print the same.
    for (int mode : {0, 1})
        for (float level : {0.0f, 1.0f, 20.0f, 64.0f, 65.0f, 96.0f, 120.0f, 127.0f}) {
            char shown[32];
            FormatGainDb(level, shown, mode);
            float back = -1.0f;
            ASSERT_TRUE(ParseGainDb(shown, mode, &back)) << shown;
            char again[32];
            FormatGainDb(back, again, mode);
            EXPECT_STREQ(again, shown) << level << " mode " << mode;
        }
    // A leading blank, a plus sign and a missing unit are accepted. Results are held to 0..127, so
    // +20 dB gives 127 and -90 gives 0. The level column is not compared for refused texts.
    struct Case {
        const char* text;
        bool ok;
        float level;
    } cases[] = {{"-3.8 dB", true, 106.733f}, {" 0", true, 127.0f}, {"+20dB", true, 127.0f}, {"-90", true, 0.0f},
                 {"oo", true, 0.0f},        {"loud", false, 0.0f},  {"-3 dBx", false, 0.0f}, {"", false, 0.0f},
                 {"nan", false, 0.0f}};
    for (const Case& c : cases) {
        float v = 0.0f;
        EXPECT_EQ(ParseGainDb(c.text, 0, &v), c.ok) << c.text;
        if (c.ok)
            EXPECT_NEAR(v, c.level, 0.01f) << c.text;
    }
}

// The octave is key / 12 - 1 and the note is key % 12: 69 gives 5 - 1 = 4 with remainder 9, hence
// A4. Keys outside 0..127 must return false and also empty the buffer.
TEST(FormatNoteName, Keys)
{
    struct Case {
        int key;
        const char* text;
    } cases[] = {{60, "C4"}, {61, "C#4"}, {69, "A4"}, {0, "C-1"}, {127, "G9"}, {-1, ""}, {128, ""}};
    for (const Case& c : cases) {
        char out[8] = "junk";
        EXPECT_EQ(FormatNoteName(c.key, out), c.text[0] != 0) << c.key;
        EXPECT_STREQ(out, c.text) << c.key;
    }
}

TEST(StringDiffers, LengthAndContent)
{
    EXPECT_FALSE(StringDiffers("dll", "dll"));
    EXPECT_TRUE(StringDiffers("dll", "DLL"));
    EXPECT_TRUE(StringDiffers("dll", "dl"));
    // The four characters include a zero; a comparison that stopped there would call the two
    // equal.
    EXPECT_TRUE(StringDiffers(std::string("dl\0l", 4), "dl"));
    EXPECT_FALSE(StringDiffers("", ""));
}

// At factor 2, C0 (192) and 80 (128) become 384 and 256 and are both held to FF, while 40 becomes
// 80. No channel carries into its neighbour, and the top byte comes back zero.
TEST(ScaleColor, ClampsEachByteInPlace)
{
    EXPECT_EQ(ScaleColor(0x0000FF, 0.7), 0x0000B2u);
    EXPECT_EQ(ScaleColor(0xFF808080, 1.0), 0x00808080u);
    EXPECT_EQ(ScaleColor(0x00C08040, 2.0), 0x00FFFF80u);
    EXPECT_EQ(ScaleColor(0x00FFFFFF, -1.0), 0u);
    EXPECT_EQ(ScaleColor(0x00FFFFFF, NAN), 0u);
}

// The title runs from the last separator to the first dot after it, so song.old.prg gives "song"
// and .hidden gives nothing. A colon also separates: for C:b.ist the part keeps it, the folder
// does not.
TEST(Paths, TitlesAndFolders)
{
    struct Case {
        const char* path;
        const char* title;
        const char* part;
        const char* folder;
    } cases[] = {
        {"C:\\a\\song.old.prg", "song", "C:\\a", "C:\\a"},
        {"C:\\a\\b.ist", "b", "C:\\a", "C:\\a"},
        {"C:b.ist", "b", "C:", "C"},
        {"b.ist", "b", "", ""},
        {"\\b.ist", "b", "", ""},
        {"dir/.hidden", "", "dir", "dir"},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        char title[260], part[260];
        GetFileTitleNoExt(c.path, title);
        GetDirectoryPart(c.path, part);
        EXPECT_STREQ(title, c.title) << c.path;
        EXPECT_STREQ(part, c.part) << c.path;
        EXPECT_EQ(GetDirectoryOfPath(c.path), c.folder) << c.path;
    }
    char small[4];
    GetFileTitleNoExt("C:\\abcdef.txt", small);
    EXPECT_STREQ(small, "abc");
}

TEST(Bytes, BigEndianAndSwap)
{
    const unsigned char b[4] = {0xFF, 0xFE, 0x01, 0x02};
    // The leading FF makes the 32-bit value negative, while the 16-bit read of the same bytes
    // stays positive, 65534.
    EXPECT_EQ(ReadBigEndian32(b), (int32_t)0xFFFE0102);
    EXPECT_EQ(ReadBigEndian16(b), 0xFFFEu);
    EXPECT_EQ(ByteSwap32(0x11223344u), 0x44332211u);
    unsigned char w[4];
    WriteBigEndian32(w, 0x43636E4B);
    EXPECT_EQ(std::string((char*)w, 4), "CcnK");
}

namespace {
struct Timed {
    float time;
    int payload;
};
} // namespace

// Without the flag the result is the first index whose time is not below t, or the size if there
// is none: 1.5 gives 2 and 10 gives 4. With the flag it is one less but not below 0, except that
// an empty list gives -1.
TEST(FindIndexByTime, SearchesSortedTimes)
{
    std::vector<Timed> store{{0, 0}, {1, 0}, {2, 0}, {3, 0}};
    // Holds pointers into store, so store must be complete first; growing it later could move the
    // elements.
    std::vector<Timed*> list;
    for (Timed& t : store)
        list.push_back(&t);
    struct Case {
        float t;
        int index;
        int before;
    } cases[] = {{1.5f, 2, 1}, {10.0f, 4, 3}, {-1.0f, 0, 0}, {0.0f, 0, 0}, {3.0f, 3, 2}};
    for (const Case& c : cases) {
        EXPECT_EQ(FindIndexByTime(list, c.t, false), c.index) << c.t;
        EXPECT_EQ(FindIndexByTime(list, c.t, true), c.before) << c.t;
    }
    // Equal times: the first of them (and the one before it).
    std::vector<Timed> same{{0, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 0}, {3, 0}};
    std::vector<Timed*> sameList;
    for (Timed& t : same)
        sameList.push_back(&t);
    EXPECT_EQ(FindIndexByTime(sameList, 1.0f, false), 1);
    EXPECT_EQ(FindIndexByTime(sameList, 1.0f, true), 0);
    std::vector<Timed*> empty;
    EXPECT_EQ(FindIndexByTime(empty, 1.0f, false), 0);
    EXPECT_EQ(FindIndexByTime(empty, 1.0f, true), -1);
}

TEST(FindIndexByTime, AgreesWithLinearSearchOnEverySize)
{
    for (int n = 1; n < 40; ++n) {
        std::vector<Timed> store;
        for (int i = 0; i < n; ++i)
            store.push_back({(float)(i / 2), i}); // pairs of equal times
        std::vector<Timed*> list;
        for (Timed& t : store)
            list.push_back(&t);
        // Half steps are exact in a float, so the == below is reliable. They cover times before
        // the first element, past the last, and between pairs.
        for (float t = -1.0f; t <= n / 2 + 1; t += 0.5f) {
            int first = 0;
            while (first < n && store[first].time < t)
                ++first;
            int found = FindIndexByTime(list, t, false);
            // On a hit only the time is compared, so either index of a pair passes; a miss must
            // give the exact insertion index.
            if (first < n && store[first].time == t)
                EXPECT_EQ(store[found].time, t) << n << " " << t;
            else
                EXPECT_EQ(found, first) << n << " " << t;
        }
    }
}

// Sizes are held between 100 and the screen size, and 40 pixels must stay reachable. A 400 wide
// window at -1000 moves to 40 - 400 = -360, leaving its right edge at 40.
TEST(LimitWindowRect, KeepsWindowsUsable)
{
    struct Case {
        int left, top, width, height;
        KovaRect expected;
    } cases[] = {
        {40, 40, 400, 300, {40, 40, 440, 340}},
        {40, 40, 50, 50, {40, 40, 140, 140}},
        {-1000, 40, 400, 300, {-360, 40, 40, 340}},
        {5000, 5000, 400, 300, {1024 - 40, 768 - 40, 1024 - 40 + 400, 768 - 40 + 300}},
        {0, 0, 5000, 5000, {0, 0, 1024, 768}},
    };
    for (const Case& c : cases) {
        KovaRect r = LimitWindowRect(c.left, c.top, c.width, c.height, 1024, 768);
        EXPECT_EQ(r.left, c.expected.left);
        EXPECT_EQ(r.top, c.expected.top);
        EXPECT_EQ(r.right, c.expected.right);
        EXPECT_EQ(r.bottom, c.expected.bottom);
    }
}
