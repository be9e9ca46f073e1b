// Song files are written through a temporary file that replaces the target only when complete.
#include "host/engine/Audio.h"
#include "host/shell/ProjectFiles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Reads in binary mode so that line ends arrive as stored; a file that cannot be opened gives an
// empty string.
std::string Read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool Exists(const std::string& path)
{
    return std::ifstream(path).good();
}

struct ProjectFiles : ::testing::Test {
    void SetUp() override
    {
        // The test's name is part of the path, so tests of this fixture that run side by side do
        // not share a file.
        path = ::testing::TempDir() + "kova-song-" + ::testing::UnitTest::GetInstance()->current_test_info()->name() +
               ".prg";
        // The stream is an unnamed temporary, closed at the end of the statement, so the text is
        // in the file before the test body reads it.
        std::ofstream(path) << "old song";
    }
    void TearDown() override
    {
        std::remove(path.c_str());
        // Covers a test that leaves the temporary file behind; removing a missing file only
        // returns an error, which is ignored here.
        std::remove((path + ".tmp").c_str());
    }
    std::string path;
};

TEST_F(ProjectFiles, TheTargetChangesOnlyWhenTheWriterSucceeds)
{
    bool sawTemporary = false;
    EXPECT_TRUE(WriteFileReplacing(path, [&](std::FILE* f) {
        // Checked inside the writer, while both files must exist: the temporary one beside the
        // target, which still reads "old song".
        sawTemporary = Exists(path + ".tmp") && Read(path) == "old song";
        return std::fputs("new song", f) >= 0;
    }));
    EXPECT_TRUE(sawTemporary) << "the old file stays whole while the new one is written";
    EXPECT_EQ(Read(path), "new song");
    EXPECT_FALSE(Exists(path + ".tmp"));

    // A writer that fails half-way (a plug-in's chunk that could not be read) changes nothing.
    EXPECT_FALSE(WriteFileReplacing(path, [](std::FILE* f) {
        std::fputs("half a so", f);
        return false;
    }));
    EXPECT_EQ(Read(path), "new song");
    EXPECT_FALSE(Exists(path + ".tmp"));
}

TEST_F(ProjectFiles, AFolderThatCannotTakeTheTemporaryFileFailsWithoutTouchingAnything)
{
    // The writer returns true, so the failure can come only from the missing folder.
    EXPECT_FALSE(WriteFileReplacing(::testing::TempDir() + "no-such-folder/x.prg", [](std::FILE*) { return true; }));
    EXPECT_FALSE(SaveProgramFile(""));
    EXPECT_FALSE(LoadProgramFile((::testing::TempDir() + "no-such-song.prg").c_str()));
}

TEST_F(ProjectFiles, TheStandInKeepsTempoAndTimeSignatureWithinTheirRanges)
{
    CAudio out;
    out.tempo = 97.5f;
    out.beatsPerBar = 3;
    out.stepsPerBeat = 2;
    ASSERT_TRUE(WriteFileReplacing(path, [&](std::FILE* f) { return WriteSongStandIn(f, out); }));
    CAudio in;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_TRUE(f);
    EXPECT_TRUE(ReadSongStandIn(f, in));
    std::fclose(f);
    EXPECT_FLOAT_EQ(in.tempo, 97.5f);
    EXPECT_EQ(in.beatsPerBar, 3);
    EXPECT_EQ(in.stepsPerBeat, 2);

    // Values out of range are pulled to the nearest limit (tempo 10 to 240, bar 1 to 64), nan
    // becomes 120, and text without the song header returns false with tempo 120 and bar 4.
    struct Case {
        const char* text;
        bool song;
        float tempo;
        int bar;
    } cases[] = {
        {"KovaStudio song\nTempo=nan\nBeatsPerBar=0\n", true, 120.0f, 1},
        {"KovaStudio song\nTempo=1e9\nBeatsPerBar=-4\n", true, 240.0f, 1},
        {"KovaStudio song\nTempo=3\nBeatsPerBar=999\n", true, 10.0f, 64},
        {"not a song\nTempo=90\n", false, 120.0f, 4},
        {"", false, 120.0f, 4},
    };
    for (const Case& c : cases) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.text;
        CAudio a;
        std::FILE* g = std::fopen(path.c_str(), "rb");
        ASSERT_TRUE(g);
        EXPECT_EQ(ReadSongStandIn(g, a), c.song) << c.text;
        std::fclose(g);
        EXPECT_FLOAT_EQ(a.tempo, c.tempo) << c.text;
        EXPECT_EQ(a.beatsPerBar, c.bar) << c.text;
    }
}

} // namespace
