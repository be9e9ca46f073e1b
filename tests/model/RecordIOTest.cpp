// The record layer shared by every host text document: line reading, fields, numbers, the
// exact writer formats and sorted insertion.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <string>
#include <vector>

#include "host/engine/ParamEvent.h"
#include "host/engine/TextUtil.h"
#include "host/model/RecordIO.h"

namespace {

// Runs byte strings through temporary files into CRecordReader and reads back what CRecordWriter
// put into one. The results are held against a reference: SplitLine for fields, snprintf for four
// decimals, literal bytes for whole records. StreamOf rewinds after writing, so that reading
// starts at the first byte, and returns null when no temporary file can be opened. The tests close
// the streams themselves, after the last read.
FILE* StreamOf(const std::string& bytes)
{
    FILE* f = std::tmpfile();
    if (f) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::rewind(f);
    }
    return f;
}

} // namespace

TEST(RecordIO, FieldsSplitAsSplitLine)
{
    const char* lines[] = {"KEY;a;b;\r", "KEY;;", "no fields", "A;B", ";;;", "X;1\0;2;"};
    for (const char* line : lines) {
        std::string text(line);
        // Only the stream gets the line feed; SplitLine sees the bare line. For the first sample
        // the two make a CR LF end, and the fields must still agree.
        FILE* f = StreamOf(text + "\n");
        CRecordReader r(f);
        ASSERT_TRUE(r.Next());
        std::vector<std::string> expected;
        SplitLine(text, expected);
        ASSERT_EQ(r.Count(), expected.size()) << line;
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(std::string(r.Field(i)), expected[i]);
        EXPECT_FALSE(r.Next());
        std::fclose(f);
    }
    std::string longField = "K;" + std::string(600, 'x') + ";\n";
    FILE* f = StreamOf(longField);
    CRecordReader r(f);
    ASSERT_TRUE(r.Next());
    EXPECT_EQ(r.Field(1).size(), 512u);
    std::fclose(f);
}

// CR LF, LF and a CR alone (a file whose line ends were turned into CRs) each end a line; the CR
// stays in the line, where the split drops it, and a raw run starts right after the line end.
TEST(RecordIO, EveryFormOfLineEndEndsALine)
{
    for (const char* end : {"\r\n", "\n", "\r"}) {
        for (bool keep : {true, false}) {
            SCOPED_TRACE(std::string(end == std::string("\r") ? "CR" : end[0] == '\n' ? "LF" : "CR LF") +
                         (keep ? ", run read" : ", run skipped"));
            // The three-byte run holds a line feed of its own, which must count as data, and B
            // follows it with no line end between. After a lone CR the reader must not swallow the
            // run's first byte while looking for an LF. The last record has no line end and still
            // counts as a line.
            std::string text = std::string("A;1;") + end + "K;3;" + end + "a\ncB;2;" + end + end + "C;3;";
            FILE* f = StreamOf(text);
            CRecordReader r(f);
            ASSERT_TRUE(r.Next());
            EXPECT_TRUE(r.Is("A", "1"));
            EXPECT_EQ(r.Count(), 2u);
            ASSERT_TRUE(r.Next());
            ASSERT_TRUE(r.KeyIs("K"));
            std::vector<uint8_t> run;
            // A null target drops the bytes but must leave the stream at the same place, so the
            // checks below serve both cases.
            EXPECT_TRUE(r.ReadRaw(r.Int(1), keep ? &run : nullptr));
            if (keep)
                EXPECT_EQ(std::string(run.begin(), run.end()), "a\nc");
            ASSERT_TRUE(r.Next());
            EXPECT_TRUE(r.Is("B", "2"));
            ASSERT_TRUE(r.Next());
            EXPECT_EQ(r.Count(), 0u); // the empty line
            ASSERT_TRUE(r.Next());
            EXPECT_TRUE(r.Is("C", "3"));
            EXPECT_FALSE(r.Next());
            std::fclose(f);
        }
    }
}

TEST(RecordIO, NumbersReadAsAtoiAndAtofButSafely)
{
    struct IntCase {
        const char* text;
        int32_t value;
    };
    // Reading stops at the first character that cannot belong to an integer, so 120.000000 gives
    // 120. Values beyond 32 bits stop at the nearest limit instead of wrapping.
    for (IntCase c : {IntCase{" 42x", 42}, IntCase{"abc", 0}, IntCase{"", 0}, IntCase{"-7", -7},
                      IntCase{"120.000000", 120}, IntCase{"99999999999999", INT32_MAX},
                      IntCase{"-99999999999999", INT32_MIN}})
        EXPECT_EQ(FieldInt(c.text), c.value) << c.text;
    EXPECT_EQ(FieldInt(std::string_view()), 0); // a field the line does not have
    float v = -1.0f;
    EXPECT_TRUE(FieldFloat("  1.5e1z", v));
    EXPECT_EQ(v, 15.0f);
    EXPECT_TRUE(FieldFloat("none", v));
    EXPECT_EQ(v, 0.0f);
    // Text that is no number succeeds as 0; failure is kept for results a float cannot hold as
    // finite. 1e39 fits a double, but a float ends near 3.4e38.
    for (const char* bad : {"inf", "-inf", "nan", "1e39", "-1e300"})
        EXPECT_FALSE(FieldFloat(bad, v)) << bad;
}

TEST(RecordIO, WriterFormatsAndTextsWithoutLineEnds)
{
    FILE* f = std::tmpfile();
    CRecordWriter w(f);
    // A line break inside a text would end the record early, so CR and LF each become a space. The
    // semicolon is kept, so this title reads back as two fields.
    w.Text("TITLE", "a\rb\nc;d");
    w.Float4("LEVEL", 120.0f);
    w.Int("N", -3);
    w.Begin("L");
    w.AddInt(1);
    w.AddFloat4(0.5f);
    w.End();
    EXPECT_TRUE(w.Ok());
    std::string out((size_t)std::ftell(f), '\0');
    std::rewind(f);
    ASSERT_EQ(std::fread(out.data(), 1, out.size(), f), out.size());
    std::fclose(f);
    EXPECT_EQ(out, "TITLE;a b c;d;\r\nLEVEL;120.0000;\r\nN;-3;\r\nL;1;0.5000;\r\n");
}

TEST(RecordIO, OrderByTimeKeepsTheAppendedOrderAtEqualTimes)
{
    std::vector<CEventPoint*> v;
    auto time = [](const CEventPoint& e) { return e.time; };
    // The second number is the order of appending. Time 0 brings 3 to the front, the pair at time
    // 1 stays 0 then 2, and the pair at time 3 stays 1 then 4.
    for (auto [t, x] : {std::pair{1.0f, 0.0f}, {3.0f, 1.0f}, {1.0f, 2.0f}, {0.0f, 3.0f}, {3.0f, 4.0f}})
        v.push_back(new CEventPoint(t, x));
    OrderByTime(v, time);
    std::vector<float> values;
    for (CEventPoint* e : v) {
        values.push_back(e->value);
        delete e;
    }
    EXPECT_EQ(values, (std::vector<float>{3.0f, 0.0f, 2.0f, 1.0f, 4.0f}));
}

TEST(RecordIO, RawRunsAreCheckedAgainstTheBytesThere)
{
    FILE* f = StreamOf("K;5;\nabcdeNEXT;1;\nK;99;\nxy");
    CRecordReader r(f);
    ASSERT_TRUE(r.Next());
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(r.ReadRaw(r.Int(1), &bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "abcde");
    ASSERT_TRUE(r.Next());
    EXPECT_TRUE(r.Is("NEXT", "1"));
    EXPECT_FALSE(r.ReadRaw(-1, &bytes)); // nothing consumed
    ASSERT_TRUE(r.Next());
    EXPECT_FALSE(r.ReadRaw(r.Int(1), &bytes)); // only two bytes there: both consumed
    // The buffer ends at the two bytes found, not at the 99 the record announced.
    EXPECT_EQ(bytes.size(), 2u);
    EXPECT_FALSE(r.Next());
    std::fclose(f);
}

TEST(RecordIO, SkipBlockHonoursRawRuns)
{
    // Raw bytes that look like the end record do not end the block.
    FILE* f = StreamOf("A;1;\r\nPRESET_SIZE;  13;\r\nPLUGIN;END;\r\n\r\nPRESET_PLUGIN_PARAMS;3;\r\n\n\n\n\r\n"
                       "PLUGIN_PRESET;2;\r\n;;\r\nPLUGIN;END;\r\nAFTER;1;\r\n");
    // Reading starts inside the block, without an opening record. The 13 bytes after PRESET_SIZE
    // are exactly PLUGIN;END; and its CR LF (11 + 2), so a skip that ignored the size would stop
    // there and AFTER would not be the next line.
    CRecordReader r(f);
    r.SkipBlock("PLUGIN");
    ASSERT_TRUE(r.Next());
    EXPECT_TRUE(r.Is("AFTER", "1"));
    std::fclose(f);
}

TEST(RecordIO, DecimalPointIsAlwaysADot)
{
    const char* names[] = {"de_DE.UTF-8", "fr_FR.UTF-8", "German_Germany.1252", "French_France.1252"};
    const char* chosen = nullptr;
    for (const char* n : names) {
        if (std::setlocale(LC_NUMERIC, n)) {
            chosen = n;
            break;
        }
    }
    if (!chosen)
        GTEST_SKIP() << "no locale with a decimal comma here";
    float v = 0.0f;
    bool read = FieldFloat("2.5", v);
    FILE* f = std::tmpfile();
    CRecordWriter w(f);
    w.Float4("X", 0.5f);
    std::string out((size_t)std::ftell(f), '\0');
    std::rewind(f);
    size_t got = std::fread(out.data(), 1, out.size(), f);
    std::fclose(f);
    // The locale holds for the whole process: left in place, it would make snprintf in the next
    // test write a comma.
    std::setlocale(LC_NUMERIC, "C");
    EXPECT_TRUE(read);
    EXPECT_EQ(v, 2.5f);
    EXPECT_EQ(out.substr(0, got), "X;0.5000;\r\n");
}

TEST(RecordIO, FourDecimalsAsPrintfWritesThem)
{
    // 0.03125 lies exactly between 0.0312 and 0.0313 and so tests the tie rule; -0.00004 rounds to
    // zero but keeps its minus sign.
    std::vector<float> values = {0.0f, -0.0f, 1.0f, -1.0f, 0.5f, 0.03125f, -0.03125f, 0.00005f, -0.00004f, 73.67f,
                                 10.3758f, 1e13f, -1e13f, 3.0e38f, 1e-30f, 0.99995f, 9.99995f, 12345.678f};
    uint32_t bits = 12345;
    for (int i = 0; i < 200000; ++i) {
        bits = bits * 1664525u + 1013904223u;
        float f;
        uint32_t b = bits;
        std::memcpy(&f, &b, 4);
        if (std::isfinite(f))
            values.push_back(f);
        // The shift leaves 24 bits, which a float holds exactly, so these are multiples of 1/16384
        // below 1024, the range where rounding to four decimals matters.
        values.push_back((float)(int32_t)(bits >> 8) / 16384.0f);
    }
    for (float v : values) {
        char mine[64], theirs[64];
        int n = FormatFloat4(v, mine);
        int m = std::snprintf(theirs, sizeof theirs, "%.4f", (double)v);
        ASSERT_EQ(std::string(mine, (size_t)n), std::string(theirs, (size_t)m)) << v;
    }
}
