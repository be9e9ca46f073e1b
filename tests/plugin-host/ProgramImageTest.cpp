/*
 * Checks the byte layout of VST program and bank images, the text block that embeds a bank, and
 * the files that hold them. Most tests write an image from pa, backed by fake a, read it into pb,
 * backed by fake b, and compare the two fakes or the image written back. Damaged input is a good
 * image cut short or with one big-endian field overwritten. The numbers added to data() are byte
 * offsets: a program header takes 56 bytes and a bank header 156, and the chunk forms add a 4-byte
 * size after it.
 */
#include "FakeEffect.h"
#include "TestShell.h"

#include "host/engine/ProgramImage.h"
#include "host/engine/TextUtil.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

// Joins the header and data that BuildFxp returns separately into the single run of bytes that
// ReadFxp takes.
std::vector<uint8_t> Fxp(CPlugin& p)
{
    std::vector<uint8_t> header, data;
    EXPECT_TRUE(p.BuildFxp(header, data));
    header.insert(header.end(), data.begin(), data.end());
    return header;
}

std::vector<uint8_t> Fxb(CPlugin& p)
{
    std::vector<uint8_t> bank;
    EXPECT_TRUE(p.WriteFxb(bank));
    return bank;
}

// Turns the four big-endian bytes into a host integer and copies its bits into a float; a cast
// would convert the number instead. The caller must leave four bytes from at.
float FloatAt(const std::vector<uint8_t>& v, size_t at)
{
    int32_t i = ReadBigEndian32(v.data() + at);
    float f;
    std::memcpy(&f, &i, 4);
    return f;
}

// Two like plug-ins, source a and target b. The values of b start at zero, so whatever is found
// there later came from the image.
struct Pair {
    // The fakes are declared before the wrappers, so the wrappers are destroyed first and never
    // outlive the effect they are attached to.
    FakeEffect a, b;
    CPlugin pa, pb;
    Pair(int programs, int params, bool chunks) : a(programs, params, chunks), b(programs, params, chunks)
    {
        Attach(pa, a);
        Attach(pb, b);
        for (auto& v : b.values)
            for (float& x : v)
                x = 0.0f;
    }
};

} // namespace

TEST(ProgramImage, ValueFormRoundTripsByteForByte)
{
    Pair p(2, 4, false);
    // On program 1 the image must hold that program's name and values, not those of the first one.
    p.a.current = 1;
    std::vector<uint8_t> image = Fxp(p.pa);
    // The header and four parameters of four bytes each: 72 bytes.
    ASSERT_EQ(image.size(), 56u + 16u);
    EXPECT_EQ(ReadBigEndian32(image.data()), cMagic);
    // The size field after the magic is written as 0, so it tells nothing about the length of the
    // image.
    EXPECT_EQ(ReadBigEndian32(image.data() + 4), 0);
    EXPECT_EQ(ReadBigEndian32(image.data() + 8), fMagic);
    EXPECT_EQ(ReadBigEndian32(image.data() + 24), 4);
    EXPECT_STREQ(reinterpret_cast<const char*>(image.data() + 28), "Prog 1");
    EXPECT_FLOAT_EQ(FloatAt(image, 56), p.a.values[1][0]);

    ASSERT_TRUE(p.pb.ReadFxp(image.data(), image.size()));
    // Program 1 of a lands in program 0 of b: an image goes into whatever program is current in
    // the target.
    EXPECT_EQ(p.b.values[0], p.a.values[1]);
    EXPECT_STREQ(p.pb.programName, "Prog 1");
    // Writing the target back out also covers the fields that are not compared one by one.
    EXPECT_EQ(Fxp(p.pb), image);
}

TEST(ProgramImage, ChunkFormRoundTripsByteForByte)
{
    Pair p(2, 4, true);
    p.a.chunk = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
    std::vector<uint8_t> image = Fxp(p.pa);
    // The 56-byte header, the 4-byte chunk size and 13 bytes of chunk.
    ASSERT_EQ(image.size(), 60u + 13u);
    EXPECT_EQ(ReadBigEndian32(image.data() + 8), chunkPresetMagic);
    EXPECT_EQ(ReadBigEndian32(image.data() + 56), 13);
    EXPECT_EQ(p.a.calls.back().index, 1); // the current program's chunk

    ASSERT_TRUE(p.pb.ReadFxp(image.data(), image.size()));
    EXPECT_EQ(p.b.setChunkIndex, 1);
    EXPECT_EQ(p.b.setChunk, p.a.chunk);
    std::vector<int> ops = p.b.Opcodes();
    ASSERT_GE(ops.size(), 3u);
    // The chunk has to arrive between begin and end, so the plug-in knows that a program change is
    // under way.
    EXPECT_EQ(ops[0], effBeginSetProgram);
    EXPECT_EQ(ops[1], effSetChunk);
    EXPECT_EQ(ops[2], effEndSetProgram);
    // The fake keeps a received chunk apart from the one it gives out, so it is copied across
    // before the export.
    p.b.chunk = p.b.setChunk;
    EXPECT_EQ(Fxp(p.pb), image);
}

TEST(ProgramImage, RefusedProgramImagesChangeNothing)
{
    Pair p(2, 4, true);
    // With 20 bytes of chunk the good image has 80 bytes, and a claimed size of 21 is one too
    // many.
    p.a.chunk = std::vector<uint8_t>(20, 7);
    const std::vector<uint8_t> good = Fxp(p.pa);
    // Size is how much of the good image is kept, patch the value written at patchAt. Both patch
    // fields 0 means cut only. The size 0x7FFFFFFF would overflow a signed 32-bit sum with the
    // header length.
    struct Case {
        const char* what;
        size_t size;
        size_t patchAt;
        int32_t patch;
    } cases[] = {
        {"shorter than the header", 40, 0, 0},
        {"chunk header cut at 56", 56, 0, 0},
        {"chunk longer than the image", good.size(), 56, 21},
        {"negative chunk size", good.size(), 56, -1},
        {"huge chunk size", good.size(), 56, 0x7FFFFFFF},
        {"other plug-in", good.size(), 16, VstFourCC('O', 't', 'h', 'r')},
        {"version 2", good.size(), 12, 2},
        {"unknown form", good.size(), 8, VstFourCC('X', 'X', 'X', 'X')},
        {"bad magic", good.size(), 0, VstFourCC('C', 'c', 'n', 'X')},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> image(good.begin(), good.begin() + (ptrdiff_t)c.size);
        if (c.patchAt || c.patch)
            WriteBigEndian32(image.data() + c.patchAt, c.patch);
        // Cleared for each case, so an empty list proves that this image was refused before the
        // plug-in was called at all.
        p.b.calls.clear();
        EXPECT_FALSE(p.pb.ReadFxp(image.data(), image.size())) << c.what;
        EXPECT_TRUE(p.b.calls.empty()) << c.what;
    }
    // A value image for a plug-in with chunks is still a value image.
    Pair v(1, 3, false);
    std::vector<uint8_t> values = Fxp(v.pa);
    WriteBigEndian32(values.data() + 16, p.b.effect.uniqueID);
    // 59 bytes end inside the chunk size field, which takes bytes 56 to 59.
    EXPECT_FALSE(p.pb.ReadFxp(good.data(), 59));
}

TEST(ProgramImage, FewerParametersAndShortValueImages)
{
    FakeEffect big(1, 6), small(1, 3);
    CPlugin pbig, psmall;
    Attach(pbig, big);
    Attach(psmall, small);
    std::vector<uint8_t> image = Fxp(pbig);
    ASSERT_TRUE(psmall.ReadFxp(image.data(), image.size()));
    // The image carries six values, but the target has three parameters, so the rest are ignored.
    EXPECT_EQ(small.sets.size(), 3u); // only the plug-in's own parameters

    // numParams says 6, the image holds 2 values: only those are set.
    small.sets.clear();
    // Two whole values and three stray bytes: 11 bytes divided by 4 gives 2, and the incomplete
    // third value is not set.
    ASSERT_TRUE(psmall.ReadFxp(image.data(), 56 + 8 + 3));
    EXPECT_EQ(small.sets.size(), 2u);
}

TEST(ProgramImage, LittleEndianChunkMagicIsAccepted)
{
    Pair p(1, 2, false);
    std::vector<uint8_t> image = Fxp(p.pa);
    // Reverses the four bytes of the magic alone; all other fields stay big-endian.
    std::swap(image[0], image[3]);
    std::swap(image[1], image[2]);
    EXPECT_TRUE(p.pb.ReadFxp(image.data(), image.size()));
    std::vector<uint8_t> bank = Fxb(p.pa);
    std::swap(bank[0], bank[3]);
    std::swap(bank[1], bank[2]);
    EXPECT_TRUE(p.pb.ApplyFxb(bank.data(), bank.size()));
}

TEST(ProgramImage, ProgramNamesAreBoundedBothWays)
{
    Pair p(1, 2, false);
    p.a.longProgramName = "A program name far longer than the header's field";
    std::vector<uint8_t> image = Fxp(p.pa);
    // The name field takes bytes 28 to 55, so 27 characters fit and byte 55 is the terminator.
    EXPECT_EQ(std::strlen(reinterpret_cast<const char*>(image.data() + 28)), 27u);
    EXPECT_EQ(image[55], 0);

    // A name field without terminator reaches the plug-in cut to its 24-byte program name.
    std::memset(image.data() + 28, 'N', 28);
    ASSERT_TRUE(p.pb.ReadFxp(image.data(), image.size()));
    EXPECT_EQ(p.b.names[0], std::string(23, 'N'));
}

TEST(BankImage, ValueFormRoundTripsAndRestoresTheProgram)
{
    Pair p(3, 2, false);
    p.a.current = 2;
    p.b.current = 1;
    std::vector<uint8_t> bank = Fxb(p.pa);
    // Each record is a full program image of 56 + 8 bytes, so three of them after the header give
    // 348.
    ASSERT_EQ(bank.size(), 156u + 3 * (56u + 8u));
    EXPECT_EQ(ReadBigEndian32(bank.data() + 8), bankMagic);
    EXPECT_EQ(ReadBigEndian32(bank.data() + 24), 3);
    // Writing a bank gathers the values of all three programs, yet must leave the plug-in on the
    // program it was on.
    EXPECT_EQ(p.a.current, 2);
    ASSERT_TRUE(p.pb.ApplyFxb(bank.data(), bank.size()));
    EXPECT_EQ(p.b.values, p.a.values);
    EXPECT_EQ(p.b.names, p.a.names);
    // The target likewise stays on its own program and does not take over that of the source.
    EXPECT_EQ(p.b.current, 1);
    // Puts the target on the source's program, so that both banks are written from the same state.
    p.b.current = 2;
    EXPECT_EQ(Fxb(p.pb), bank);
}

TEST(BankImage, ChunkFormRoundTrips)
{
    Pair p(3, 2, true);
    p.a.chunk = std::vector<uint8_t>(77, 9);
    std::vector<uint8_t> bank = Fxb(p.pa);
    // The bank header, the 4-byte chunk size and 77 bytes of chunk: 237.
    ASSERT_EQ(bank.size(), 160u + 77u);
    EXPECT_EQ(ReadBigEndian32(bank.data() + 8), chunkBankMagic);
    EXPECT_EQ(ReadBigEndian32(bank.data() + 156), 77);
    ASSERT_TRUE(p.pb.ApplyFxb(bank.data(), bank.size()));
    // Index 0 marks the chunk as the whole bank, where a program image uses 1.
    EXPECT_EQ(p.b.setChunkIndex, 0);
    EXPECT_EQ(p.b.setChunk, p.a.chunk);
    p.b.chunk = p.b.setChunk;
    EXPECT_EQ(Fxb(p.pb), bank);
}

TEST(BankImage, MoreProgramsThanThePlugInHas)
{
    FakeEffect many(128, 2), few(8, 2);
    CPlugin pmany, pfew;
    Attach(pmany, many);
    Attach(pfew, few);
    std::vector<uint8_t> bank = Fxb(pmany);
    ASSERT_TRUE(pfew.ApplyFxb(bank.data(), bank.size()));
    // The 120 programs beyond the eighth are ignored, and the plug-in's own count is not raised to
    // match the bank.
    EXPECT_EQ(few.effect.numPrograms, 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(few.values[(size_t)i], many.values[(size_t)i]);
}

TEST(BankImage, TruncatedBankAppliesWholeRecordsOnly)
{
    Pair p(4, 2, false);
    std::vector<uint8_t> bank = Fxb(p.pa);
    // The header still announces four programs, but the third record is one byte short. It is
    // dropped whole, so program 2 keeps its zeros.
    bank.resize(156 + 2 * 64 + 63);
    ASSERT_TRUE(p.pb.ApplyFxb(bank.data(), bank.size()));
    EXPECT_EQ(p.b.values[0], p.a.values[0]);
    EXPECT_EQ(p.b.values[1], p.a.values[1]);
    EXPECT_EQ(p.b.values[2], std::vector<float>(2, 0.0f));
}

TEST(BankImage, RefusalsAndTheirMessages)
{
    TestShell shell;
    Pair p(2, 2, true);
    p.a.chunk = std::vector<uint8_t>(10, 1);
    const std::vector<uint8_t> good = Fxb(p.pa);
    struct Case {
        const char* what;
        size_t size;
        size_t patchAt;
        int32_t patch;
        // Whether the user is told. Faults in the size, magic, version or plug-in id of the header
        // bring the message; an unknown form or a bad chunk is refused silently.
        bool message;
    } cases[] = {
        {"empty", 0, 0, 0, true},
        {"shorter than the header", 100, 0, 0, true},
        {"other plug-in", good.size(), 16, 1234, true},
        {"version 0", good.size(), 12, 0, true},
        {"not CcnK", good.size(), 0, 1, true},
        {"chunk header cut", 158, 0, 0, false},
        {"chunk past the end", good.size(), 156, 11, false},
        {"negative chunk", good.size(), 156, -5, false},
        {"unknown form", good.size(), 8, 77, false},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bank(good.begin(), good.begin() + (ptrdiff_t)c.size);
        if (c.patchAt || c.patch)
            WriteBigEndian32(bank.data() + c.patchAt, c.patch);
        shell.messages.clear();
        p.b.calls.clear();
        EXPECT_FALSE(p.pb.ApplyFxb(bank.data(), bank.size())) << c.what;
        EXPECT_TRUE(p.b.calls.empty()) << c.what;
        if (c.message)
            EXPECT_EQ(shell.messages, std::vector<std::string>{"KOVA: No Compatible File !"}) << c.what;
        else
            EXPECT_TRUE(shell.messages.empty()) << c.what;
    }
    // A chunk bank for a plug-in without chunks is refused without a message.
    FakeEffect plain(2, 2);
    // The same id gets past the plug-in check, so the refusal can only come from the chunk form.
    plain.effect.uniqueID = p.a.effect.uniqueID;
    CPlugin pplain;
    Attach(pplain, plain);
    shell.messages.clear();
    EXPECT_FALSE(pplain.ApplyFxb(good.data(), good.size()));
    EXPECT_TRUE(shell.messages.empty());
}

TEST(BankImage, RecordCountsFromTheFileAreBounded)
{
    Pair p(3, 2, false);
    std::vector<uint8_t> bank = Fxb(p.pa);
    // A negative count in the first record is refused.
    std::vector<uint8_t> negative = bank;
    // Offset 24 in a record is its parameter count; the first record begins right after the bank
    // header.
    WriteBigEndian32(negative.data() + 156 + 24, -3);
    p.b.sets.clear();
    EXPECT_FALSE(p.pb.ApplyFxb(negative.data(), negative.size()));
    EXPECT_TRUE(p.b.sets.empty());
    // A later record claiming more values than the record size holds sets only the record's own.
    std::vector<uint8_t> greedy = bank;
    // The second record begins 64 bytes after the first, which puts its count at byte 244.
    WriteBigEndian32(greedy.data() + 156 + 64 + 24, 1000);
    p.b.sets.clear();
    EXPECT_TRUE(p.pb.ApplyFxb(greedy.data(), greedy.size()));
    // Three programs of two values each: the false count neither adds values nor pushes the third
    // record out of step.
    EXPECT_EQ(p.b.sets.size(), 6u);
}

TEST(PresetBlock, SizeLineHasTenDigitWidth)
{
    char line[64];
    int n = FormatPresetSizeLine(line, sizeof line, 1234);
    // The number is padded on the left, here with six spaces, so the line has the same length for
    // sizes of up to ten digits. The returned length leaves out the terminator.
    EXPECT_EQ(std::string(line, (size_t)n), "PRESET_SIZE;      1234;\r\n");
}

namespace {

// Reads by character because the embedded bank holds zero bytes, which would end a string early.
// The file is left at its end, so the caller has to seek before reading on.
std::string ReadAll(FILE* f)
{
    // C requires a repositioning between writing and reading the same stream, which this seek
    // provides.
    std::fseek(f, 0, SEEK_SET);
    std::string s;
    // An int, so that a byte of 0xFF is not mistaken for EOF.
    int c;
    while ((c = std::fgetc(f)) != EOF)
        s.push_back((char)c);
    return s;
}

} // namespace

TEST(PresetBlock, WritesAndReadsBack)
{
    Pair p(3, 2, false);
    p.a.current = 2;
    FILE* f = std::tmpfile();
    ASSERT_TRUE(f);
    // The start and end lines are the caller's: WritePresetBlock puts out only what stands between
    // them.
    std::fputs("PLUGIN_PRESET;START;\r\n", f);
    p.pa.WritePresetBlock(f);
    std::fputs("PRESET;END;\r\nNEXT;1;\r\n", f);
    std::string text = ReadAll(f);
    size_t bankSize = 156 + 3 * 64;
    char sizeLine[64];
    FormatPresetSizeLine(sizeLine, sizeof sizeLine, (int)bankSize);
    size_t at = text.find(sizeLine);
    ASSERT_NE(at, std::string::npos);
    // The bank is raw bytes whose length is known only from the size line, and a line break
    // follows it before the next text line.
    EXPECT_EQ(text.substr(at + std::strlen(sizeLine) + bankSize, 18), "\r\nPRESET_INDEX;2;\r");

    // Reading begins after the start line, as if a caller had already recognised and consumed it.
    std::fseek(f, (long)std::strlen("PLUGIN_PRESET;START;\r\n"), SEEK_SET);
    p.pb.ReadPresetBlock(f);
    EXPECT_EQ(p.b.values, p.a.values);
    EXPECT_EQ(p.b.current, 2);
    char rest[32] = {};
    // The reader stops right behind the end line, so the caller can go on with the next line of
    // its own.
    ASSERT_TRUE(std::fgets(rest, sizeof rest, f));
    EXPECT_STREQ(rest, "NEXT;1;\r\n");
    std::fclose(f);
}

TEST(PresetBlock, BadSizesSkipToTheEndLine)
{
    TestShell shell;
    // A negative size, one larger than the file and one that is no number.
    for (const char* size : {"-4", "999999", "abc"}) {
        Pair p(3, 2, false);
        FILE* f = std::tmpfile();
        ASSERT_TRUE(f);
        // The rubbish line has PRESET_INDEX in its second field and must not be taken for an index
        // line; the real one after it still applies.
        std::fprintf(f, "PRESET_SIZE;%s;\r\nrubbish;PRESET_INDEX\r\nPRESET_INDEX;1;\r\nPRESET;END;\r\nAFTER;1;\r\n", size);
        std::fseek(f, 0, SEEK_SET);
        p.pb.ReadPresetBlock(f);
        EXPECT_EQ(p.b.current, 1) << size;
        char rest[32] = {};
        ASSERT_TRUE(std::fgets(rest, sizeof rest, f));
        EXPECT_STREQ(rest, "AFTER;1;\r\n") << size;
        std::fclose(f);
    }
}

TEST(PresetBlock, RefusedBankKeepsReadingAndIndexOutOfRangeIsIgnored)
{
    TestShell shell;
    Pair p(3, 2, false);
    // Another id makes the target refuse the bank, but the lines after the bank must be read all
    // the same.
    p.b.effect.uniqueID = 42;
    FILE* f = std::tmpfile();
    p.pa.WritePresetBlock(f);
    std::fputs("PRESET_INDEX;7;\r\nPRESET;END;\r\n", f);
    std::fseek(f, 0, SEEK_SET);
    p.b.current = 0;
    p.pb.ReadPresetBlock(f);
    // The one message comes from the refused bank; the index out of range is passed over silently.
    EXPECT_EQ(shell.messages.size(), 1u);
    EXPECT_EQ(p.b.current, 0); // PRESET_INDEX 0 from the block; 7 is out of range
    EXPECT_EQ(p.b.values[0], std::vector<float>(2, 0.0f));
    std::fclose(f);
}

TEST(ProgramFiles, SaveAndLoadFilesSafely)
{
    namespace fs = std::filesystem;
    // The process id keeps test runs that go on at the same time out of each other's folder.
    fs::path dir = fs::temp_directory_path() / ("kova-images-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::string fxp = (dir / "a.fxp").string(), fxb = (dir / "a.fxb").string();
    Pair p(2, 3, false);
    p.a.current = 1;
    ASSERT_TRUE(p.pa.SaveFxpFile(fxp.c_str()));
    EXPECT_STREQ(p.pa.fxpPath, fxp.c_str());
    ASSERT_TRUE(p.pb.LoadFxpFile(fxp.c_str()));
    EXPECT_EQ(p.b.values[0], p.a.values[1]);
    EXPECT_STREQ(p.pb.fxpPath, fxp.c_str());

    // Saving over an existing file replaces it whole and leaves no temporary file.
    { std::ofstream(fxb, std::ios::binary) << std::string(5000, 'x'); }
    ASSERT_TRUE(p.pa.SaveFxbFile(fxb.c_str()));
    // 292 bytes, so nothing of the 5000 that were there before is left behind.
    EXPECT_EQ(fs::file_size(fxb), 156u + 2 * (56u + 12u));
    // Exactly the two saved files are in the folder; a temporary file left by the save would make
    // three.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2);
    ASSERT_TRUE(p.pb.LoadFxbFile(fxb.c_str()));
    EXPECT_EQ(p.b.values, p.a.values);
    EXPECT_STREQ(p.pb.fxbPath, fxb.c_str());
    // No folder text is sent to the plug-in as a program chunk.
    EXPECT_EQ(p.b.Count(effSetChunk), 0);

    // A refused file leaves the remembered path alone.
    FakeEffect other(2, 3);
    // A different id, so that a well-formed file is refused and the path stays empty.
    other.effect.uniqueID = 99;
    CPlugin pother;
    Attach(pother, other);
    EXPECT_FALSE(pother.LoadFxpFile(fxp.c_str()));
    EXPECT_STREQ(pother.fxpPath, "");
    EXPECT_FALSE(p.pb.LoadFxpFile((dir / "missing.fxp").string().c_str()));
    // The parent folders do not exist, so the save has to report failure.
    EXPECT_FALSE(p.pa.SaveFxpFile((dir / "no" / "such" / "x.fxp").string().c_str()));
    fs::remove_all(dir);
}
