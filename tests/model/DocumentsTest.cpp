// Instrument blocks, pattern blocks, parameter-event blocks, drum-pattern text and the files and
// commands around them.
#include "DocumentFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/engine/Audio.h"
#include "host/engine/Globals.h"
#include "host/engine/TextUtil.h"
#include "host/model/DocumentDialogs.h"
#include "host/model/DocumentExtent.h"
#include "host/model/Documents.h"
#include "host/model/RecordIO.h"

using namespace docfix;

namespace {

// The fake loader decides by the path: "synth" in it gives an instrument, and fx.dll, without it,
// an effect.
constexpr const char* kSynth = "C:\\fake\\synth.dll";
constexpr const char* kEffect = "C:\\fake\\fx.dll";

class Documents : public ::testing::Test {
  protected:
    void SetUp() override
    {
        SetHostGuiThread();
        SetAudio(&audio);
        // Version 1.5 makes assignment records read as target, index, minimum, maximum and value.
        // Tests of the older form set this field themselves before they read.
        audio.fileVersion = 1.5f;
    }
    // Strips go first, while the audio object is installed and the fakes behind their plug-ins
    // still exist; then retired objects are freed, and only then is the audio pointer cleared.
    void TearDown() override
    {
        for (CInstrument* s : strips)
            FreeStrip(s);
        strips.clear();
        FreeAllRetired();
        SetAudio(nullptr);
    }
    // The strip is listed before its plug-in loads, so TearDown frees it even when the load fails.
    // Pass false for a strip whose block brings its own plug-in, or where an unloaded one is the
    // point of the test.
    CInstrument* NewStrip(bool loaded = true)
    {
        CInstrument* s = new CInstrument;
        strips.push_back(s);
        if (loaded)
            EXPECT_TRUE(LoadAs(s->plugin, kSynth, kPluginKindInstrument));
        return s;
    }
    // Loads as the strip's load commands do: the wrapper keeps the path.
    static bool LoadAs(CPlugin* p, const char* path, int kind)
    {
        CopyText(p->path, path);
        return p->Load(p->path, kind);
    }
    // Reads one instrument block into the given strip, or into a new one without a plug-in. What
    // follows the block in the bytes is left unread, so a test that needs the stream's position
    // has to open its own.
    CInstrument* ReadBlock(const std::string& bytes, CInstrument* into = nullptr)
    {
        CInstrument* s = into ? into : NewStrip(false);
        FILE* f = StreamOf(bytes);
        s->Read(f);
        std::fclose(f);
        return s;
    }
    // The line's end is anchored but not its start: "LEVEL;73.6700;" would be found at the end of
    // a longer key's line too. Use a search from position 0 where the start matters.
    static bool HasLine(const std::string& text, const std::string& line)
    {
        return text.find(line + "\r\n") != std::string::npos;
    }

    QuietShell shell;
    FakeLibraries libs;
    CAudio audio;
    std::vector<CInstrument*> strips;
};

} // namespace

TEST_F(Documents, RichStripWriteReadWriteIsByteIdentical)
{
    CInstrument* a = NewStrip();
    // Both inserts have to be loaded before FillRichStrip, which writes insert automation only
    // when the first insert has an effect. Without this the checks on the insert's parameter 2 and
    // its five points would fail.
    ASSERT_TRUE(LoadAs(a->inserts[0], kEffect, kPluginKindEffect));
    ASSERT_TRUE(LoadAs(a->inserts[1], kEffect, kPluginKindEffect));
    FillRichStrip(*a);
    for (bool withPresets : {true, false}) {
        std::string first = WriteToString(*a, withPresets);
        // The strip read is a new one without plug-ins, so the instrument and both inserts load
        // from the paths in the block. Writing it again must give the same bytes, which covers
        // fields that the checks below do not name.
        CInstrument* b = ReadBlock(first);
        std::string second = WriteToString(*b, withPresets);
        ASSERT_FALSE(first.empty());
        EXPECT_EQ(first.size(), second.size());
        EXPECT_TRUE(first == second) << "with presets " << withPresets;
        // What came back, beyond the bytes.
        EXPECT_STREQ(b->title, "Bass; the \"deep\" one");
        EXPECT_EQ(b->balls.size(), 4u);
        EXPECT_EQ(b->presets.size(), withPresets ? 2u : 0u);
        EXPECT_EQ(b->heldKeys.Count(), 2);
        // The frequency passes through a record with four decimals and comes back through the
        // inverse mapping, so it is compared with a tolerance and not exactly.
        EXPECT_NEAR(b->eqFreq[0], 0.5f, 1e-4f);
        ASSERT_NE(b->inserts[1]->effect, nullptr);
        EXPECT_EQ(b->plugin->params.size(), 3u);
        EXPECT_EQ(b->plugin->params[1]->songEvents.size(), 6u);
        // The insert's automation comes back with the parameter it moves.
        ASSERT_EQ(b->inserts[0]->params.size(), 1u);
        EXPECT_EQ(b->inserts[0]->params[0]->index, 2);
        EXPECT_EQ(b->inserts[0]->params[0]->songEvents.size(), 5u);
    }
}

TEST_F(Documents, WriterGoldenRows)
{
    CInstrument* s = NewStrip(false);
    // The plug-in is never loaded here; only its path is set, and the first line of the block must
    // show that path unchanged.
    CopyText(s->plugin->path, "\\PluginInstruments\\synth.dll");
    // CR and LF would break the record in two, so each becomes one space in the title's line:
    // "two", two spaces, "lines".
    CopyText(s->title, "two\r\nlines");
    s->eqFreq[0] = 0.5f;
    s->eqFreq[1] = 0.0f;
    s->eqFreq[2] = 1.0f;
    s->patterns[3]->stepCount = 32;
    s->patterns[3]->AddNote(0.0f, 1.0f, 36, 127);
    s->patterns[3]->AddNote(4.0f, 0.5f, 38, 100);
    s->chainFlags[3] = 1;
    CPreset* p = new CPreset;
    // This preset's pattern 5 has a chain flag but no notes. The flag alone is enough for a record
    // to be written, which shows as pattern 5, 16 steps, flag 1 and no note fields.
    p->chainFlags[5] = 1;
    s->presets.push_back(p);

    std::string project = WriteToString(*s, true);
    std::string file = WriteToString(*s, false);
    // Searching backwards from position 0 can only match at the very start, so this checks that
    // the block opens with the plug-in and then the title.
    EXPECT_EQ(project.rfind("PLUGIN;\\PluginInstruments\\synth.dll;\r\nTITLE;two  lines;\r\n", 0), 0u);
    // Pattern 3 has 32 steps and its last note ends at 4.5, both below the floor of 48, so the
    // step number is 48 + 1 = 49.
    EXPECT_TRUE(HasLine(project, "STEPNUMBER;49;"));
    EXPECT_TRUE(HasLine(project, "EQ1_FREQ;10.3758;"));
    EXPECT_TRUE(HasLine(project, "EQ2_FREQ;10.0000;"));
    EXPECT_TRUE(HasLine(project, "EQ3_FREQ;10.7657;"));
    EXPECT_TRUE(HasLine(project, "PLAYLIST;"));
    EXPECT_TRUE(HasLine(project, "PRESET_PATTERN_NOTES;5;16;1;"));
    // The fields are pattern, steps and chain flag, then start, key, length and velocity for each
    // note; the second note is 4.0, 38, 0.5, 100.
    EXPECT_TRUE(HasLine(project, "PATTERN_NOTES;3;32;1;0.0000;36;1.0000;127;4.0000;38;0.5000;100;"));
    EXPECT_TRUE(HasLine(project, "LEVEL;73.6700;"));
    EXPECT_TRUE(HasLine(project, "PRESET_ADD;;"));
    EXPECT_EQ(project.find("KEYBOARD_KEYS"), std::string::npos);
    // Save As writes no presets; an unloaded plug-in writes no automation block and no bank.
    EXPECT_EQ(file.find("PRESET_ADD"), std::string::npos);
    EXPECT_EQ(file.find("PLUGIN_PARAM_EVENTS"), std::string::npos);
    EXPECT_EQ(file.find("PLUGIN_PRESET"), std::string::npos);
    EXPECT_TRUE(HasLine(file, "PATTERNS;END;"));
}

TEST_F(Documents, StepNumberTakesTheLastNoteInListOrder)
{
    CInstrument* s = NewStrip(false);
    struct Case {
        std::vector<std::pair<float, float>> notes; // start, length in list order
        int steps;
        int expected;
    };
    // The expected number is one more than the largest of 48, the pattern's steps and the end of
    // its last note, with the fraction dropped. So 64 steps give 65, a note ending at 70.9 gives
    // 71, and 48 steps still give 49.
    const Case cases[] = {
        {{}, 16, 49},
        {{}, 48, 49},
        {{}, 64, 65},
        {{{10.0f, 50.0f}, {30.0f, 20.0f}}, 16, 51}, // the last note ends at 50, not the earlier one at 60
        {{{0.0f, 70.9f}}, 16, 71},
    };
    for (const Case& c : cases) {
        // The list holds plain pointers, so the notes of the case before are deleted by hand
        // before the vector is cleared. The same strip serves each case, and leftovers would
        // change the next result.
        auto& v = s->patterns[0]->notes.MutableHeldOff();
        for (CNote* n : v)
            delete n;
        v.clear();
        for (auto [start, length] : c.notes)
            v.push_back(new CNote(start, length, 60, 100));
        s->patterns[0]->stepCount = c.steps;
        EXPECT_EQ(ComputeStepNumber(s), c.expected);
    }
}

TEST_F(Documents, PatternNotesLineAndSkippedLines)
{
    CInstrument* s = NewStrip(false);
    // The block never names pattern 7, yet its steps must be back at 16 afterwards: reading a
    // pattern block starts by resetting the patterns, not just those it mentions.
    s->patterns[7]->stepCount = 40; // replaced by the block
    // Several lines carry one thing to be passed over: the first note record ends in a lone 9.0,
    // pattern 16 lies past the last one, mix parameter 40 does not exist, and the final record
    // stands after the block's end. The lines between them must still take effect.
    std::string block = "STEPNUMBER_MODE;64;2;0.5000;\r\n"
                        "PATTERN_NOTES;3;32;1;0.0000;36;1.0000;127;4.0000;38;0.5000;100;9.0;\r\n"
                        "PATTERN_NOTES;16;32;1;0.0000;36;1.0000;127;\r\n"
                        "PATTERN_MIXPARAM_EVENTS;2;40;1.0;0.5;\r\n"
                        "PATTERN_MIXPARAM_EVENTS;2;1;3.0;0.5;1.0;-0.5;2.0;9.0;\r\n"
                        "PATTERNS;END;\r\n"
                        "PATTERN_NOTES;4;16;0;0.0;40;1.0;100;\r\n";
    FILE* f = StreamOf(block);
    ReadPatterns(s, f);
    std::fclose(f);
    const CPattern* p = s->patterns[3];
    EXPECT_EQ(p->stepCount, 32);
    EXPECT_EQ(s->chainFlags[3], 1);
    ASSERT_EQ(p->notes.size(), 2u);
    EXPECT_EQ(p->notes[0]->key, 36);
    EXPECT_FLOAT_EQ(p->notes[1]->length, 0.5f);
    EXPECT_EQ(p->notes[1]->velocity, 100);
    EXPECT_EQ(s->patterns[7]->stepCount, 16);
    EXPECT_TRUE(s->patterns[4]->notes.empty()); // after the block's end
    // The mode field of 2 in STEPNUMBER_MODE turns chain mode on and loop mode off; the field
    // after it is the swing, 0.5.
    EXPECT_EQ(s->chainMode, 1.0f);
    EXPECT_EQ(s->loopMode, 0.0f);
    EXPECT_FLOAT_EQ(s->swing, 0.5f);
    // Mix parameter 1 (pan, -1..1): points in time order, values kept in range.
    const auto& pan = s->mixParams[1]->patternEvents[2];
    // The record gives the pairs 3.0 and 0.5, 1.0 and -0.5, 2.0 and 9.0. Sorted by time, the
    // middle point is the one with 9.0, which is brought down to pan's upper limit of 1.0.
    ASSERT_EQ(pan.size(), 3u);
    EXPECT_FLOAT_EQ(pan[0]->time, 1.0f);
    EXPECT_FLOAT_EQ(pan[1]->time, 2.0f);
    EXPECT_FLOAT_EQ(pan[1]->value, 1.0f);
    EXPECT_FLOAT_EQ(pan[2]->value, 0.5f);
}

TEST_F(Documents, NotesAreSortedKeepingFileOrderOfEqualStartsAndRangesHold)
{
    CInstrument* s = NewStrip(false);
    // The header gives pattern 0 with 0 steps and a flag of 7. Of the seven notes that follow,
    // four have one bad field each, and a bad note must be dropped without shifting the fields of
    // the next one.
    std::string block = "PATTERN_NOTES;0;0;7;8.0;60;1.0;100;2.0;61;1.0;100;2.0;62;1.0;100;0.0;300;1.0;100;"
                        "1.0;64;nan;100;-1.0;65;1.0;100;3.0;66;1.0;128;\r\n"
                        // A later record of the same pattern: its notes join in time order, after
                        // the earlier records' notes of the same start.
                        "PATTERN_NOTES;0;0;7;2.0;63;1.0;100;0.5;67;1.0;100;\r\n";
    FILE* f = StreamOf(block);
    ReadPatterns(s, f);
    std::fclose(f);
    const CPattern* p = s->patterns[0];
    EXPECT_EQ(p->stepCount, 1);          // 0 steps would divide by zero in the clock
    EXPECT_EQ(s->chainFlags[0], 1);      // a flag
    // Key 300, NaN length, negative start, velocity 128 skipped.
    std::vector<int32_t> keys;
    for (const CNote* n : p->notes)
        keys.push_back(n->key);
    // The starts kept are 8.0 for key 60, 2.0 for 61 and 62, then 2.0 for 63 and 0.5 for 67 from
    // the second record. Sorting by start puts 67 first and 60 last, and the three notes at 2.0
    // stay in file order.
    EXPECT_EQ(keys, (std::vector<int32_t>{67, 61, 62, 63, 60}));
    EXPECT_EQ(s->loopMode, 1.0f);        // no STEPNUMBER_MODE: loop mode, swing 0
    EXPECT_EQ(s->swing, 0.0f);
}

TEST_F(Documents, PluginEventsOfAPatternBlockNeedTheSamePlugin)
{
    CInstrument* s = NewStrip();
    // One parameter has to exist, since the event record addresses it by its position in the list,
    // here 0.
    s->plugin->params.Assign({new CParamEvent});
    // The name is compared with the product name that the fake reports, "Fake Synth". The second
    // round expects no points although the first left one, so it also shows that a block for
    // another plug-in clears the pattern's old automation.
    for (const char* name : {"Fake Synth", "Other"}) {
        std::string block = std::string("PLUGIN_NAME;") + name + ";\r\nPATTERN_PLUGINPARAM_EVENTS;1;0;2.0;0.5;\r\n";
        FILE* f = StreamOf(block);
        ReadPatterns(s, f);
        std::fclose(f);
        EXPECT_EQ(s->plugin->params[0]->patternEvents[1].size(), std::strcmp(name, "Fake Synth") == 0 ? 1u : 0u);
    }
}

// Each pattern block of an instrument block replaces the patterns, the plug-in's per-pattern
// automation included, whatever an earlier block filled.
TEST_F(Documents, ALaterPatternBlockReplacesWhatAnEarlierOneFilled)
{
    CInstrument* s = NewStrip();
    // The first record creates three parameters, at positions 0 to 2. The first pattern block
    // fills position 0 in pattern 2, position 2 in pattern 4 and a note; the second fills only
    // position 1 in pattern 3, so whatever else remains would come from the first.
    std::string block = "EVENT_PLUGIN_PARAM;0;1;0;\r\n"
                        "PATTERNS;START;\r\nPLUGIN_NAME;Fake Synth;\r\n"
                        "PATTERN_PLUGINPARAM_EVENTS;2;0;1.0;0.5;\r\nPATTERN_PLUGINPARAM_EVENTS;4;2;1.0;0.5;\r\n"
                        "PATTERN_NOTES;0;16;0;1.0;60;1.0;100;\r\nPATTERNS;END;\r\n"
                        "PATTERNS;START;\r\nPLUGIN_NAME;Fake Synth;\r\n"
                        "PATTERN_PLUGINPARAM_EVENTS;3;1;2.0;0.25;0.0;0.75;\r\nPATTERNS;END;\r\n";
    FILE* f = StreamOf(block);
    s->Read(f);
    std::fclose(f);
    const auto& params = s->plugin->params.Items();
    ASSERT_EQ(params.size(), 3u);
    for (size_t j = 0; j < 3; ++j)
        for (int n = 0; n < kPatternCount; ++n)
            EXPECT_EQ(params[j]->patternEvents[n].size(), j == 1 && n == 3 ? 2u : 0u) << j << "," << n;
    // The record lists the point at 2.0 before the one at 0.0; they are stored in time order.
    EXPECT_FLOAT_EQ(params[1]->patternEvents[3][0]->time, 0.0f);
    EXPECT_TRUE(s->patterns[0]->notes.empty());
}

TEST_F(Documents, ParamEventBlocks)
{
    CInstrument* s = NewStrip();
    s->plugin->params.Assign({new CParamEvent, new CParamEvent});
    SetPoints(s->plugin->params[0]->songEvents, {{1.0f, 0.1f}});
    // The first record ends in a time without a value, which is dropped. The next two name
    // positions 2 and -1, outside a list of two parameters. The record after the END line must not
    // be read, or parameter 1 would have a second point.
    std::string block = "PARAM_EVENTS;0;3.0;0.3;2.0;0.2;5.0;\r\n"
                        "PARAM_EVENTS;2;1.0;0.5;\r\n"
                        "PARAM_EVENTS;-1;1.0;0.5;\r\n"
                        "PARAM_EVENTS;1;inf;0.5;1.0;7.0;\r\n"
                        "PARAM_EVENTS;END;\r\n"
                        "PARAM_EVENTS;1;1.0;0.5;\r\n";
    FILE* f = StreamOf(block);
    // Unlike a pattern block, this read adds to the points already there and clears nothing; a
    // caller that wants only the file's points has to empty the lists first.
    ReadParamEvents(s->plugin, f);
    std::fclose(f);
    const auto& e0 = s->plugin->params[0]->songEvents;
    ASSERT_EQ(e0.size(), 3u); // the existing point stays; the new ones go in time order
    EXPECT_FLOAT_EQ(e0[0]->time, 1.0f);
    EXPECT_FLOAT_EQ(e0[1]->time, 2.0f);
    EXPECT_FLOAT_EQ(e0[2]->time, 3.0f);
    const auto& e1 = s->plugin->params[1]->songEvents;
    ASSERT_EQ(e1.size(), 1u); // the infinite time skipped, the value clamped to 0..1
    EXPECT_FLOAT_EQ(e1[0]->value, 1.0f);
}

TEST_F(Documents, MtpgExample)
{
    CInstrument* s = NewStrip(false);
    // Accents count only for the trigger row before them: the full row of X at the top and the one
    // ahead of the triggers have no effect on pattern 2. Keys can share a line, as in the
    // Pattern[4] row, and any text may stand before "Length=".
    std::string text = "Accents=XXXXXXXXXXXXXXXX\r\n"
                       "Pattern[2]\r\n"
                       "Channel[1]\r\n"
                       "Accents=XXXXXXXXXXXXXXXX\r\n"
                       "Triggers=X...X...X...X...\r\n"
                       "Accents=X...............\r\n"
                       "Pattern[12]Channel[3]\r\n"
                       "Triggers=X.X\r\n"
                       "Accents=XXX\r\n"
                       "abcLength=24\r\n"
                       "Pattern[4]Channel[9]Triggers=XXXXXXXXXXXXXXXX Accents=X\r\n"
                       // Two channels on the same steps: the later one goes in front.
                       "Pattern[5]Channel[0]Triggers=X.X.............Accents=................\r\n"
                       "Pattern[5]Channel[2]Triggers=X...............Accents=X...............\r\n";
    FILE* f = StreamOf(text);
    ReadMtpgPatterns(s, f);
    std::fclose(f);
    const CPattern* p = s->patterns[2];
    ASSERT_EQ(p->notes.size(), 4u);
    // An accented step plays at 127 and the others at 64. Only the first of the four triggers has
    // an X below it in the accent row.
    const int velocities[] = {127, 64, 64, 64};
    for (int i = 0; i < 4; ++i) {
        // The triggers stand in columns 0, 4, 8 and 12, and a column is one step, so note i starts
        // at 4 * i. The key is 36 plus the channel: channel 1 gives 37.
        EXPECT_FLOAT_EQ(p->notes[i]->start, 4.0f * i);
        EXPECT_FLOAT_EQ(p->notes[i]->length, 1.0f);
        EXPECT_EQ(p->notes[i]->key, 37);
        EXPECT_EQ(p->notes[i]->velocity, velocities[i]);
    }
    EXPECT_EQ(s->chainFlags[2], 1);
    // Two-digit numbers; a trigger row cut short; the length at the line's end.
    const CPattern* q = s->patterns[12];
    ASSERT_EQ(q->notes.size(), 2u);
    EXPECT_EQ(q->notes[0]->key, 39);
    EXPECT_EQ(q->notes[1]->velocity, 127);
    EXPECT_EQ(q->stepCount, 24);
    // Channel 9 is not a drum channel.
    EXPECT_TRUE(s->patterns[4]->notes.empty());
    // Channel 0 puts key 36 at steps 0 and 2, then channel 2 puts key 38 at step 0. The later note
    // goes ahead of the equal start, so the keys read 38, 36, 36. Records of pattern notes keep
    // file order instead.
    const auto& both = s->patterns[5]->notes;
    ASSERT_EQ(both.size(), 3u);
    EXPECT_EQ(both[0]->key, 38);
    EXPECT_EQ(both[1]->key, 36);
    EXPECT_EQ(both[2]->key, 36);
    EXPECT_FLOAT_EQ(both[2]->start, 2.0f);
}

TEST_F(Documents, MtpgLengthNeedsTwoDigitsAboveZero)
{
    // Each line fails differently: "00" has two digits but is zero, "/9" begins with the character
    // just below '0', which a loose digit check would let through, and "9" has one digit only. The
    // pattern then keeps its 16 steps.
    for (const char* line : {"Pattern[1]Channel[0]xLength=00\r\n", "Pattern[1]Channel[0]xLength=/9\r\n",
                             "Pattern[1]Channel[0]xLength=9\r\n"}) {
        CInstrument* s = NewStrip(false);
        FILE* f = StreamOf(line);
        ReadMtpgPatterns(s, f);
        std::fclose(f);
        EXPECT_EQ(s->patterns[1]->stepCount, 16) << line;
    }
}

TEST_F(Documents, AssignmentFormFollowsTheFileVersion)
{
    // In the current form the fields are target 0, index 12, minimum 10, maximum 100 and value 64.
    // With version 0 the index comes from the first field, so the same line gives index 0; the
    // range comes out alike.
    const std::string record = "PRESET_SOUND_BALL;64.0;64.0;0;\r\nPRESET_SOUND_PARAM_HORZ;0;12;10;100;64;\r\n";
    struct Case {
        float version;
        int target;
        int index;
    };
    for (Case c : {Case{0.0f, 0, 0}, Case{1.5f, 0, 12}}) {
        audio.fileVersion = c.version;
        CInstrument* s = ReadBlock(record);
        const CParamEvent* e = s->balls[0]->horizontalParams[0];
        EXPECT_EQ(e->target, c.target);
        EXPECT_EQ(e->index, c.index);
        EXPECT_FLOAT_EQ(e->minimum, 10.0f);
        EXPECT_FLOAT_EQ(e->maximum, 100.0f);
    }
    // The old keys give their targets; a mix parameter gets its name.
    audio.fileVersion = 0.0f;
    // The last record names mix parameter 99, which does not exist, so it adds no assignment and
    // the vertical list ends with two entries.
    CInstrument* s = ReadBlock("PRESET_SOUND_BALL;1;2;3;\r\nPRESET_SOUND_MIX_PARAM_VERT;1;0;0;1;\r\n"
                               "PRESET_SOUND_INSERT2_PARAM_VERT;4;0;0;1;\r\nPRESET_SOUND_MIX_PARAM_VERT;99;0;0;1;\r\n");
    ASSERT_EQ(s->balls[0]->verticalParams.size(), 2u);
    EXPECT_EQ(s->balls[0]->verticalParams[0]->target, 1);
    EXPECT_STREQ(s->balls[0]->verticalParams[0]->name, "Pan (MIX)");
    EXPECT_EQ(s->balls[0]->verticalParams[1]->target, 3);
    EXPECT_EQ(s->balls[0]->verticalParams[1]->index, 4);
}

TEST_F(Documents, BallsAreToppedUpToFourAndLimitedToFour)
{
    // A block without ball records still ends up with four balls, each at the centre position 64,
    // 64, so code that uses the balls can count on four.
    CInstrument* none = ReadBlock("TITLE;x;\r\n");
    ASSERT_EQ(none->balls.size(), 4u);
    for (const CBall* b : none->balls.Items()) {
        EXPECT_EQ(b->x, 64.0f);
        EXPECT_EQ(b->y, 64.0f);
    }
    std::string five;
    for (int n = 0; n < 5; ++n)
        five += "PRESET_SOUND_BALL;" + std::to_string(n) + ";1;9;\r\n";
    // This record belongs to the ball read last. The fifth ball is over the limit and is not kept,
    // so the MIDI fields land on ball 3, whose channel becomes 3.
    five += "PRESET_SOUND_MIDI;3;7;8;\r\n";
    CInstrument* s = ReadBlock(five);
    ASSERT_EQ(s->balls.size(), 4u);
    EXPECT_EQ(s->balls[3]->x, 3.0f);
    EXPECT_EQ(s->balls[3]->midiChannel, 3);
    EXPECT_EQ(s->balls[3]->randomRate, 5.0f); // rate 9 kept to the selector's 0..5
}

TEST_F(Documents, HostileValuesAreCheckedBeforeUse)
{
    // Each record carries something out of range, and two kinds of answer are checked. Some values
    // move to the nearest limit: gate time -5 to 0, tempo 40 to 4, pan 7 to 1, key 999999999999 to
    // 127, step number -4 to 1. Others are ignored, such as the first two EQ frequencies and the
    // level.
    CInstrument* s = ReadBlock("PATTERNSELECTED;99;\r\n"
                               "ARPEG_GATETIME;-5;\r\n"
                               "ARPEG_TEMPO;40;\r\n"
                               "EQ1_FREQ;-3;\r\n"
                               "EQ2_FREQ;nan;\r\n"
                               "EQ3_FREQ;10.3758;\r\n"
                               "PAN;7;\r\n"
                               "LEVEL;1e300;\r\n"
                               "MIDIKEYTO;999999999999;\r\n"
                               "STEPNUMBER;-4;\r\n"
                               "PLAYLIST;0;1;1;16;40;1;32;-2;0;48;2;0;64;\r\n"
                               "MIX_EVENTS;99;1.0;1.0;\r\n"
                               "KEYBOARD_KEYS;60;200;-1;62;\r\n");
    EXPECT_EQ(s->selectedPattern, 0);
    EXPECT_EQ(s->arpGateTime, 0.0f);
    EXPECT_EQ(s->arpTempo, 4.0f);
    EXPECT_NEAR(s->eqFreq[0], 0.240767598f, 1e-6f); // unchanged
    EXPECT_NEAR(s->eqFreq[1], 0.481535196f, 1e-6f);
    EXPECT_NEAR(s->eqFreq[2], 0.5f, 1e-4f);
    EXPECT_EQ(s->pan, 1.0f);
    EXPECT_EQ(s->level, 73.67f); // a value that is not finite as a float is ignored
    EXPECT_EQ(s->midiKeyTo, 127);
    EXPECT_EQ(s->stepNumber, 1);
    // The thirteen fields form four groups of three and one left over. The groups 0;1;1 and 48;2;0
    // are kept, so the second block in the list is the one with pattern 2.
    ASSERT_EQ(s->playList.size(), 2u); // pattern 40 and start -2 refused, the odd tail ignored
    EXPECT_EQ(s->playList[1]->pattern, 2);
    // Of the four keys, 200 and -1 lie outside 0 to 127 and are dropped, which leaves 60 and 62.
    EXPECT_EQ(s->heldKeys.Count(), 2);
}

TEST_F(Documents, EqInverseMapping)
{
    struct Case {
        float record;
        float x;
    };
    for (Case c : {Case{10.3758f, 0.5f}, Case{10.0f, 0.0f}, Case{10.7657f, 1.0f}}) {
        // Starts outside 0 to 1, so a function that returned true without setting x would fail the
        // comparison below.
        float x = -1.0f;
        ASSERT_TRUE(EqFreqFromRecord(c.record, x));
        EXPECT_NEAR(x, c.x, 1e-4f);
    }
    float x;
    // Zero and negative records have no place in the mapping; the function returns false, and the
    // caller must not use x as a result.
    EXPECT_FALSE(EqFreqFromRecord(0.0f, x));
    EXPECT_FALSE(EqFreqFromRecord(-1.0f, x));
}

TEST_F(Documents, PluginEndStopsAndAFailedPluginKeepsItsBankUnread)
{
    CInstrument* s = ReadBlock("TITLE;first;\r\nPLUGIN;END;\r\nTITLE;second;\r\n");
    EXPECT_STREQ(s->title, "first");
    EXPECT_EQ(s->balls.size(), 4u); // finishing steps ran

    // The bank of a plug-in that did not load holds bytes that look like records.
    std::string raw = "\nTITLE;hacked;\r\nPLUGIN;END;\r\n";
    std::string block = "PLUGIN;C:\\missing\\synth.dll;\r\nTITLE;missing;\r\nPLUGIN_PRESET;START;\r\nPRESET_SIZE;" +
                        std::to_string(raw.size()) + ";\r\n" + raw + "\r\nPRESET_INDEX;0;\r\nPRESET;END;\r\n" +
                        "PLUGIN;END;\r\nTITLE;after;\r\n";
    FILE* f = StreamOf(block);
    CInstrument* t = NewStrip(false);
    t->Read(f);
    // The strip's records are read; the plug-in's bank is kept as it stands, never read as records.
    EXPECT_STREQ(t->title, "missing");
    EXPECT_TRUE(t->PluginMissing());
    // The 13 is the length of "PRESET;END;" with its CR LF, so the expected bank runs from the
    // PLUGIN_PRESET key through the whole of its closing line.
    const size_t bank = block.find("PLUGIN_PRESET;"), end = block.find("PRESET;END;\r\n") + 13;
    EXPECT_EQ(t->keptPlugin.bank, block.substr(bank, end - bank));
    // The stream stands right after the block's end.
    CRecordReader r(f);
    ASSERT_TRUE(r.Next());
    EXPECT_TRUE(r.Is("TITLE", "after"));
    std::fclose(f);
}

TEST_F(Documents, RawByteCountsAreCheckedAndAlwaysConsumed)
{
    // An imageSize of -1 means that the size is not checked, and an empty title that no title
    // record was reached.
    struct Case {
        std::string block;
        const char* title;
        int32_t imageSize;
    };
    // In the first case the six bytes counted are exactly "TITLE;", so a reader that skipped them
    // only when a preset existed would take them for a record. In the last case "A", CR, LF and
    // "B" make up the four bytes.
    const Case cases[] = {
        // No preset: the bytes are still consumed.
        {"PRESET_PLUGIN_PARAMS;6;\r\nTITLE;\r\n\r\nTITLE;ok;\r\n", "ok", -1},
        // A count beyond the end: nothing stored, the rest is bytes.
        {"PRESET_ADD;;\r\nPRESET_PLUGIN_PARAMS;1000;\r\nTITLE;no;\r\n", "", 0},
        // A negative count: ignored, the next line is a record.
        {"PRESET_ADD;;\r\nPRESET_PLUGIN_PARAMS;-5;\r\nTITLE;ok;\r\n", "ok", 0},
        // A good image holding a line end.
        {"PRESET_ADD;;\r\nPRESET_INSERT2_PARAMS;4;\r\nA\r\nB\r\nTITLE;ok;\r\n", "ok", -1},
    };
    for (const Case& c : cases) {
        CInstrument* s = ReadBlock(c.block);
        EXPECT_STREQ(s->title, c.title) << c.block;
        if (c.imageSize >= 0 && !s->presets.empty())
            EXPECT_EQ(s->presets[0]->pluginImageSize, c.imageSize);
    }
    // The last case is read once more to look at the bytes themselves: the image belongs to the
    // second insert, index 1, and its CR LF must not have been changed or taken for a line end.
    CInstrument* s = ReadBlock(cases[3].block);
    ASSERT_EQ(s->presets.size(), 1u);
    ASSERT_EQ(s->presets[0]->insertImageSizes[1], 4);
    EXPECT_EQ(std::memcmp(s->presets[0]->insertImages[1], "A\r\nB", 4), 0);
}

TEST_F(Documents, OldFormPluginPresetReachesThePluginAsOneChunk)
{
    // Must be set before NewStrip, because the fake takes its chunk support when it is created.
    libs.chunks = true;
    CInstrument* s = NewStrip();
    FakeEffect* fake = libs.Last();
    std::string bytes = "abc\r\ndef";
    // In this form the byte count, 8 here, stands in the PLUGIN_PRESET record itself and the bytes
    // follow at once. The title after them shows that exactly that many were consumed, with the
    // line end inside them.
    ReadBlock("PLUGIN_PRESET;" + std::to_string(bytes.size()) + ";\r\n" + bytes + "\r\nTITLE;t;\r\n", s);
    EXPECT_EQ(std::string(fake->setChunk.begin(), fake->setChunk.end()), bytes);
    // In the effSetChunk call an index of 1 stands for a single program and 0 for a whole bank.
    EXPECT_EQ(fake->setChunkIndex, 1);
    EXPECT_STREQ(s->title, "t");
}

TEST_F(Documents, ParameterIndicesBeyondThePluginAreNeverSent)
{
    CInstrument* s = NewStrip();
    FakeEffect* fake = libs.Last();
    // Loading the plug-in made calls of its own; they are dropped here so that the loop below sees
    // only what the block caused.
    fake->calls.clear();
    // The fake has six parameters, so only index 1 of these is valid. The indices 99 and -3 come
    // through the automation record and 77 through a ball's assignment, which covers both ways an
    // index can reach the plug-in.
    ReadBlock("EVENT_PLUGIN_PARAM;1;99;-3;\r\nPRESET_SOUND_BALL;1;1;0;\r\nPRESET_SOUND_PARAM_HORZ;0;77;0;1;0;\r\n", s);
    for (const FakeCall& c : fake->calls) {
        if (c.opcode == effGetParamName || c.opcode == effGetParamLabel || c.opcode == effGetParamDisplay)
            EXPECT_EQ(c.index, 1);
    }
    // Entries with a bad index stay in the list under an empty name. Event records refer to
    // parameters by position, so removing one would move the automation of those after it to
    // another parameter.
    ASSERT_EQ(s->plugin->params.size(), 3u); // placeholders keep the positions
    EXPECT_STREQ(s->plugin->params[0]->name, "P1");
    EXPECT_EQ(s->plugin->params[1]->index, 99);
    EXPECT_STREQ(s->plugin->params[1]->name, "");
}

TEST_F(Documents, LoadingTwiceReplacesMixAutomationAndKeepsPresetSlots)
{
    CInstrument* source = NewStrip();
    SetPoints(source->mixParams[0]->songEvents, {{0.0f, 10.0f}, {4.0f, 20.0f}});
    CPreset* p = new CPreset;
    p->level = 99.0f;
    source->presets.push_back(p);
    const std::string path = (std::filesystem::temp_directory_path() / "kova-docs-twice.ist").string();
    ASSERT_TRUE(source->SaveFile(path.c_str(), true));

    // The strip starts with three preset slots and one automation point at 2.0. The point must be
    // gone after loading, and the slots must still number three.
    CInstrument* s = NewStrip();
    s->presets = {new CPreset, new CPreset, new CPreset};
    SetPoints(s->mixParams[0]->songEvents, {{2.0f, 50.0f}});
    CopyText(s->filePath, "C:\\songs\\own.ist");
    // The second load is the real check: if points were added instead of replaced, the list would
    // hold four and not two, and the file's preset could push the slots beyond three.
    ASSERT_TRUE(s->LoadFile(path.c_str()));
    ASSERT_TRUE(s->LoadFile(path.c_str()));
    EXPECT_STREQ(s->filePath, "C:\\songs\\own.ist"); // loading does not change the strip's path
    EXPECT_EQ(s->mixParams[0]->songEvents.size(), 2u);
    ASSERT_EQ(s->presets.size(), 3u); // the file's preset first, the slots kept
    EXPECT_EQ(s->presets[0]->level, 99.0f);
    EXPECT_EQ(s->presets[1]->level, 0.0f);
    EXPECT_FALSE(s->LoadFile((path + ".missing").c_str()));
    std::filesystem::remove(path);
}

TEST_F(Documents, SavesGoThroughATemporaryFileAndReportFailure)
{
    CInstrument* s = NewStrip();
    const auto dir = std::filesystem::temp_directory_path() / "kova-docs-save";
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "a.ist").string();
    { std::ofstream(path) << "old"; }
    // The folder does not exist, so no temporary file can be opened beside the target; the save
    // returns false.
    EXPECT_FALSE(s->SaveFile((dir / "no" / "such" / "b.ist").string().c_str(), false));
    // A failed write leaves the target as it was and no temporary file.
    EXPECT_FALSE(SaveDocument(path.c_str(), [](FILE* f) { std::fputs("partial", f); return false; }));
    {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        EXPECT_EQ(text.str(), "old");
    }
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
    EXPECT_TRUE(s->SaveFile(path.c_str(), false));
    // The old content had three bytes, so a size above 100 shows that the new file has taken its
    // place.
    EXPECT_GT(std::filesystem::file_size(path), 100u);
    std::filesystem::remove_all(dir);
}

namespace {
const char* g_answer = nullptr;
int g_dialogs = 0;
bool Answer(const DocumentFileDialog&, char* path, size_t size)
{
    ++g_dialogs;
    if (!g_answer)
        return false;
    CopyText(path, size, g_answer);
    return true;
}
} // namespace

TEST_F(Documents, SaveAsAndSaveChooseWhatTheyWrite)
{
    DocumentFileChooser previous = SetDocumentFileChooser(&Answer);
    CInstrument* s = NewStrip();
    s->presets.push_back(new CPreset);
    const std::string path = (std::filesystem::temp_directory_path() / "kova-docs-saveas.ist").string();
    // Reads the file afresh at each call, so that each check sees the result of the latest save.
    auto content = [&] {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };
    // Cancelled: nothing changes.
    g_answer = nullptr;
    s->SaveAsDialog();
    EXPECT_STREQ(s->filePath, "");
    // Save with no path asks; Save As writes no presets; Save then writes them to the same path.
    g_answer = path.c_str();
    // With no path yet, Save goes through the dialog and so writes the form without presets. Only
    // the next Save, which has a path, writes them.
    s->Save();
    EXPECT_STREQ(s->filePath, path.c_str());
    EXPECT_EQ(content().find("PRESET_ADD"), std::string::npos);
    g_dialogs = 0;
    s->Save();
    EXPECT_EQ(g_dialogs, 0);
    EXPECT_NE(content().find("PRESET_ADD;;\r\n"), std::string::npos);
    // A failed save tells the user.
    CopyText(s->filePath, "/no/such/folder/x.ist");
    s->Save();
    ASSERT_FALSE(shell.messages.empty());
    SetDocumentFileChooser(previous);
    std::filesystem::remove(path);
}

// The strip menu's "Save Pattern As ...": written through a temporary file that then takes the
// name (a file loadable back); a failed write is told to the user.
TEST_F(Documents, StripMenuSavePatternAsWritesWholeOrTells)
{
    DocumentFileChooser previous = SetDocumentFileChooser(&Answer);
    CInstrument* s = NewStrip();
    const std::string path = (std::filesystem::temp_directory_path() / "kova-docs-strip.ptn").string();
    // A file left by an earlier run is removed, so the fopen below can succeed only on a file
    // written now.
    std::filesystem::remove(path);
    const std::vector<std::string> none;
    g_answer = path.c_str();
    s->RunMenuCommand(CInstrument::kMenuSavePattern, none, none);
    EXPECT_TRUE(shell.messages.empty());
    {
        FILE* in = std::fopen(path.c_str(), "rb");
        ASSERT_NE(in, nullptr);
        EXPECT_TRUE(HoldsPatterns(in, false));
        std::fclose(in);
    }
    EXPECT_TRUE(s->LoadPatternFileIntoStrip(path.c_str()));
    // Scans the folder for names that go on after "kova-docs-strip.ptn." with the dot included,
    // which leaves out the saved file itself and finds a temporary name made by adding to it.
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::temp_directory_path()))
        EXPECT_EQ(entry.path().filename().string().find("kova-docs-strip.ptn."), std::string::npos)
            << "temporary file left: " << entry.path();

    g_answer = "/no/such/folder/x.ptn";
    s->RunMenuCommand(CInstrument::kMenuSavePattern, none, none);
    ASSERT_EQ(shell.messages.size(), 1u);
    EXPECT_EQ(shell.messages[0], "The pattern file could not be saved.");
    g_answer = nullptr;
    SetDocumentFileChooser(previous);
    std::filesystem::remove(path);
}

namespace {
// Also records what the piano roll asks of the shell. A null name acts as a cancelled name prompt.
// While it lives it replaces the fixture's shell, so messages arrive in roll.messages and not in
// shell.messages.
struct PianoRollShell : QuietShell {
    std::vector<bool> saveEnabled;
    int reopened = 0;
    const char* name = nullptr;
    void EnablePianoRollSave(bool on) override { saveEnabled.push_back(on); }
    void ReopenPianoRoll(CInstrument*) override { ++reopened; }
    bool AskPresetName(const char*, char* out, size_t size) override
    {
        if (!name)
            return false;
        CopyText(out, size, name);
        return true;
    }
};
} // namespace

TEST_F(Documents, PatternFilesAndThePianoRollCommands)
{
    PianoRollShell roll;
    CInstrument* s = NewStrip();
    s->patterns[4]->AddNote(2.0f, 1.0f, 50, 90);
    s->patterns[4]->stepCount = 24;
    const auto dir = std::filesystem::temp_directory_path() / "kova-docs-patterns";
    std::filesystem::create_directories(dir);
    // The folder's path ends with a slash because the file name is put straight after it.
    CopyText(GetPatternsDir(), 260, (dir.string() + "/").c_str());
    CPianoRollFile window;
    window.strip = s;
    SetPianoRollFile(&window);

    // Save To Patterns: a plain name is saved in the Patterns folder; the window keeps its name.
    roll.name = "beat";
    window.OnSaveToPatterns();
    EXPECT_TRUE(std::filesystem::exists(dir / "beat.ptn"));
    EXPECT_STREQ(window.patternFileName, "");
    // Names that could lead out of the Patterns folder, that hold characters not allowed in file
    // names, or that are empty are each refused with one message. The 300 characters tried
    // afterwards are too long for a path.
    for (const char* bad : {"..\\up", "a/b", "c:d", "", "x*y", "..", "tab\tname"}) {
        size_t before = roll.messages.size();
        OnPatternNameEntered(nullptr, bad);
        EXPECT_EQ(roll.messages.size(), before + 1) << bad;
    }
    size_t before = roll.messages.size();
    OnPatternNameEntered(nullptr, std::string(300, 'a').c_str());
    EXPECT_EQ(roll.messages.size(), before + 1);

    // Load into another strip: the patterns come back and the window is re-opened.
    CInstrument* t = NewStrip();
    // The same window now points at another strip, so the load must go to t and not to the strip
    // that was saved.
    window.strip = t;
    ASSERT_TRUE(LoadPatternFile(&window, (dir / "beat.ptn").string().c_str()));
    ASSERT_EQ(t->patterns[4]->notes.size(), 1u);
    EXPECT_EQ(t->patterns[4]->stepCount, 24);
    EXPECT_EQ(roll.reopened, 1);
    EXPECT_FALSE(LoadPatternFile(&window, ""));
    EXPECT_FALSE(roll.saveEnabled.back());
    // An "mtpg" file is read as drum-pattern text.
    { std::ofstream(dir / "d.mtpg", std::ios::binary) << "Pattern[1]\r\nChannel[0]\r\nTriggers=X...............\r\nAccents=................\r\n"; }
    ASSERT_TRUE(LoadPatternFile(&window, (dir / "d.mtpg").string().c_str()));
    ASSERT_EQ(t->patterns[1]->notes.size(), 1u);
    EXPECT_EQ(t->patterns[1]->notes[0]->velocity, 64);
    // Pattern 4 came from the file loaded before; a drum-pattern file replaces all patterns too,
    // not only those it names.
    EXPECT_TRUE(t->patterns[4]->notes.empty());

    // Open: a file that holds no pattern loads nothing, leaves the patterns, and does not become
    // the file a later Save writes; the strip menu's load refuses it too.
    DocumentFileChooser previousChooser = SetDocumentFileChooser(&Answer);
    // The window gets a known file name first, so that a failed Open that still changed it would
    // be noticed.
    CopyText(window.patternFileName, (dir / "beat.ptn").string().c_str());
    const std::string beat = window.patternFileName;
    { std::ofstream(dir / "song.prg", std::ios::binary) << "VERSION;1.5;\r\nTEMPO;120.000000;\r\n"; }
    { std::ofstream(dir / "noise.ptn", std::ios::binary) << std::string("\x01\xfe;;\n\0zz", 8); }
    { std::ofstream(dir / "empty.mtpg", std::ios::binary) << "Channel[0]\r\nTriggers=X...............\r\n"; }
    // The files fail for different reasons: a project without patterns, bytes that are no records,
    // drum text with triggers but no Pattern line, and a file that is not there. The note in
    // pattern 1 from the drum file loaded above must survive each of them.
    for (const char* name : {"song.prg", "noise.ptn", "empty.mtpg", "missing.ptn"}) {
        const std::string chosen = (dir / name).string();
        g_answer = chosen.c_str();
        size_t reopened = roll.reopened;
        window.OnOpenPattern();
        EXPECT_EQ(window.patternFileName, beat) << name;
        EXPECT_EQ(t->patterns[1]->notes.size(), 1u) << name;
        EXPECT_EQ((size_t)roll.reopened, reopened) << name;
        EXPECT_FALSE(t->LoadPatternFileIntoStrip(chosen.c_str())) << name;
        EXPECT_EQ(t->patterns[1]->notes.size(), 1u) << name;
    }
    const std::string good = (dir / "beat.ptn").string();
    g_answer = good.c_str();
    CopyText(window.patternFileName, "");
    window.OnOpenPattern();
    EXPECT_EQ(window.patternFileName, good);
    EXPECT_EQ(t->patterns[4]->notes.size(), 1u);
    g_answer = nullptr;
    SetDocumentFileChooser(previousChooser);
    // The window is a local object, so the registration has to end before it goes out of scope.
    SetPianoRollFile(nullptr);
    std::filesystem::remove_all(dir);
}

TEST_F(Documents, PresetsKeepTheirArpeggiatorThroughAFile)
{
    // Only the second preset has arpeggiator records, and a single one is enough to mark it as
    // stored. Its gate time of 9 comes back as the upper limit, 4.
    CInstrument* s = ReadBlock("PRESET_ADD;;\r\nPRESET_LEVEL;10;\r\n"
                               "PRESET_ADD;;\r\nPRESET_ARPEG_ON;1.0000;\r\nPRESET_ARPEG_GATETIME;9;\r\n");
    ASSERT_EQ(s->presets.size(), 2u);
    EXPECT_EQ(s->presets[0]->arpStored, 0); // an older file: recall leaves the strip's arpeggiator
    EXPECT_EQ(s->presets[1]->arpStored, 1);
    EXPECT_EQ(s->presets[1]->arpOn, 1.0f);
    EXPECT_EQ(s->presets[1]->arpGateTime, 4.0f);
    std::string written = WriteToString(*s, true);
    EXPECT_EQ(written.find("PRESET_ARPEG_ON"), written.rfind("PRESET_ARPEG_ON")); // once, for the second
    EXPECT_TRUE(HasLine(written, "PRESET_ARPEG_GATETIME;4.0000;"));
}

TEST_F(Documents, HeldKeysAreReleasedAndTheArpeggiatorPlaysTheNewOnes)
{
    CInstrument* s = NewStrip();
    s->heldKeys.Add(50);
    s->heldKeys.Add(52);
    // Adding the held keys may have left events of its own; the list is emptied so that only those
    // caused by the read are compared.
    s->plugin->liveEvents.clear();
    ReadBlock("ARPEG_ON;1.0000;\r\nKEYBOARD_KEYS;60;64;67;\r\n", s);
    std::vector<std::pair<int, int>> events; // status, key
    std::vector<int> velocities;
    for (const VstMidiEvent& e : s->plugin->liveEvents) {
        events.push_back({(uint8_t)e.midiData[0], (uint8_t)e.midiData[1]});
        velocities.push_back((uint8_t)e.midiData[2]);
    }
    // The status bytes are note off, 0x80, and note on, 0x90. The old keys must be released before
    // the new ones sound, or keys 50 and 52 would hang; the releases have velocity 0 and the new
    // notes 127.
    const std::vector<std::pair<int, int>> expected = {{0x80, 50}, {0x80, 52}, {0x90, 60}, {0x90, 64}, {0x90, 67}};
    EXPECT_EQ(events, expected);
    EXPECT_EQ(velocities, (std::vector<int>{0, 0, 127, 127, 127}));
}

TEST_F(Documents, InstrumentFileAssignmentsReadInTheirOwnFormWhateverProjectCameBefore)
{
    CInstrument* source = NewStrip();
    CBall* b = new CBall;
    FillBall(b, 1);
    source->balls.Assign({b});
    const std::string path = (std::filesystem::temp_directory_path() / "kova-docs-form.ist").string();
    ASSERT_TRUE(source->SaveFile(path.c_str(), false));
    const std::string old = (std::filesystem::temp_directory_path() / "kova-docs-old.ist").string();
    {
        std::ofstream out(old, std::ios::binary);
        // The plug-in assignment here has four values and no target: index 5, range 0 to 1, value
        // 0.5. The target of the second one is given by its key instead.
        out << "PLUGIN;" << kSynth << ";\r\nPRESET_SOUND_BALL;1;2;3;\r\nPRESET_SOUND_PARAM_HORZ;5;0;1;0.5;\r\n"
               "PRESET_SOUND_MIX_PARAM_VERT;1;0;0;1;\r\n";
    }
    // A fresh program (no project: version 0), after an old project, after a current one.
    for (float before : {0.0f, 1.0f, 1.5f}) {
        SCOPED_TRACE(before);
        audio.fileVersion = before;
        // An instrument file is read in its own form, so the result must be the same for each
        // value of fileVersion, and that value must come out unchanged for the project that is
        // open.
        CInstrument* s = NewStrip();
        ASSERT_TRUE(s->LoadFile(path.c_str()));
        // FillBall puts target 1 with index 4 second in the horizontal list and target 2 first in
        // the vertical one. Read in the older form, the target would be taken for the index.
        const CParamEvent* e = s->balls[0]->horizontalParams[1];
        EXPECT_EQ(e->target, 1);
        EXPECT_EQ(e->index, 4);
        EXPECT_EQ(s->balls[0]->verticalParams[0]->target, 2);
        EXPECT_EQ(audio.fileVersion, before) << "the project's version stays";
        // A file of the older form: its plug-in assignment takes the index from the first value.
        CInstrument* o = NewStrip();
        ASSERT_TRUE(o->LoadFile(old.c_str()));
        EXPECT_EQ(o->balls[0]->horizontalParams[0]->target, 0);
        EXPECT_EQ(o->balls[0]->horizontalParams[0]->index, 5);
        EXPECT_EQ(o->balls[0]->verticalParams[0]->target, 1);
    }
    std::filesystem::remove(path);
    std::filesystem::remove(old);
}

namespace {
int g_asked = 0;
bool g_yes = false;
// Gives the answer held in g_yes and counts the question, so the same test can go through a
// refusal and a consent.
bool AnswerQuestion(const char*)
{
    ++g_asked;
    return g_yes;
}
} // namespace

// Loading a file into a strip starts by emptying it: a file whose plug-in cannot load, or will not
// load as a strip's instrument, leaves the strip, its plug-in and its path as they were, and says
// why once (a question answered No says nothing). A plug-in loaded to be tried goes at once.
TEST_F(Documents, AnInstrumentFileWhosePluginCannotLoadLeavesTheStripAsItWas)
{
    PluginQuestion previousQuestion = SetPluginQuestion(AnswerQuestion);
    DocumentFileChooser previousChooser = SetDocumentFileChooser(&Answer);
    // With both folders allowed, only the D: path leads to a question; the other rows must fail
    // for their own reason.
    SetPluginAllowedFolders({"C:\\fake\\", "C:\\gone\\"});
    CInstrument* s = NewStrip();
    ASSERT_TRUE(LoadAs(s->inserts[0], kEffect, kPluginKindEffect));
    CopyText(s->title, "Kept");
    s->patterns[0]->AddNote(0.0f, 1.0f, 60, 100);
    CopyText(s->filePath, "C:\\songs\\own.ist");
    // The strip's plug-in is remembered by address: loading the same library again would give an
    // equal product name but another effect.
    AEffect* own = s->plugin->effect;
    const auto dir = std::filesystem::temp_directory_path() / "kova-docs-unloadable";
    std::filesystem::create_directories(dir);
    struct Row {
        const char* what;
        const char* plugin; // null: a file with no PLUGIN record (a pattern file chosen by mistake)
        int asked;
        bool told;
        const char* says; // what the message holds; null: the plug-in's path, or the file's
    } rows[] = {
        {"library missing from an allowed folder", "C:\\gone\\synth.dll", 0, true, nullptr},
        {"a bare name", "synth.dll", 0, true, nullptr},
        {"outside the folders, answered No", "D:\\downloads\\synth.dll", 1, false, nullptr},
        {"no plugin record", nullptr, 0, true, nullptr},
        {"an effect", "C:\\fake\\verb.dll", 0, true, "This plugin is not a synth category !"},
        {"an entry that returns no plug-in", "C:\\fake\\synth-null-entry.dll", 0, true, nullptr},
        {"a plug-in of the wrong magic", "C:\\fake\\synth-bad-magic.dll", 0, true, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string path = (dir / "other.ist").string();
        const std::string text =
            row.plugin ? std::string("PLUGIN;") + row.plugin + ";\r\nTITLE;other;\r\nPATTERNS;START;\r\n" +
                             "PATTERNS;END;\r\nPLUGIN;END;\r\n"
                       : "STEPNUMBER_MODE;49;1;0.0000;\r\nPLUGIN_NAME;Fake Synth;\r\nPATTERN_NOTES;0;16;0;0.0000;60;1.0000;100;\r\n";
        std::ofstream(path, std::ios::binary) << text;
        g_asked = 0;
        shell.messages.clear();
        g_answer = path.c_str();
        const size_t made = libs.fakes.size();
        s->LoadDialog();
        EXPECT_EQ(g_asked, row.asked);
        ASSERT_EQ(shell.messages.size(), row.told ? 1u : 0u);
        if (row.told) {
            // The text looked for is the row's own, else the plug-in's path, else the path of the
            // file when it names no plug-in.
            const char* says = row.says ? row.says : row.plugin ? row.plugin : path.c_str();
            EXPECT_NE(shell.messages[0].find(says), std::string::npos) << shell.messages[0];
        }
        EXPECT_STREQ(s->title, "Kept");
        EXPECT_EQ(s->plugin->effect, own);
        EXPECT_TRUE(s->plugin->loaded.load());
        EXPECT_STREQ(s->plugin->path, kSynth);
        EXPECT_NE(s->inserts[0]->effect, nullptr);
        EXPECT_EQ(s->patterns[0]->notes.size(), 1u);
        EXPECT_STREQ(s->filePath, "C:\\songs\\own.ist") << "a later Save must not write over the file";
        // Each suspend of the audio has to be matched by a resume on the failing paths too, so the
        // count is back at 0 after each row.
        EXPECT_EQ(audio.suspendCount.load(), 0);
        for (size_t k = made; k < libs.fakes.size(); ++k) {
            const FakeEffect& tried = *libs.fakes[k];
            if (tried.effect.magic != kEffectMagic)
                continue;
            // A plug-in that is only tried is closed without having been opened. Fakes with the
            // wrong magic are left out of this check, and rows whose entry gives no plug-in have
            // no fake to look at.
            EXPECT_EQ(tried.Count(effOpen), 0);
            EXPECT_EQ(tried.Count(effClose), 1) << "the plug-in tried stayed";
        }
        std::ifstream in(path, std::ios::binary);
        std::stringstream after;
        after << in.rdbuf();
        EXPECT_EQ(after.str(), text);
    }
    // A library outside the folders that the user lets load: asked once, loaded once, and the file
    // loads; the strip's plug-in before it is closed.
    SetPluginAllowedFolders({});
    g_yes = true;
    g_asked = 0;
    shell.messages.clear();
    CInstrument* source = NewStrip();
    CopyText(source->plugin->path, kSynth);
    CopyText(source->title, "other");
    const std::string good = (dir / "good.ist").string();
    ASSERT_TRUE(source->SaveFile(good.c_str(), false));
    const size_t made = libs.fakes.size();
    EXPECT_TRUE(s->LoadFile(good.c_str()));
    EXPECT_EQ(g_asked, 1);
    EXPECT_TRUE(shell.messages.empty());
    EXPECT_STREQ(s->title, "other");
    // One new fake means that the plug-in loaded for the trial is the one the strip keeps: it is
    // opened once and not closed, while the strip's former plug-in is closed once.
    ASSERT_EQ(libs.fakes.size(), made + 1);
    EXPECT_EQ(s->plugin->effect, &libs.Last()->effect);
    EXPECT_TRUE(s->plugin->loaded.load());
    EXPECT_STREQ(s->plugin->product, "Fake Synth");
    EXPECT_STREQ(s->plugin->path, kSynth);
    EXPECT_EQ(libs.Last()->Count(effOpen), 1);
    EXPECT_EQ(libs.Last()->Count(effClose), 0) << "closed by the wrapper it was loaded in";
    EXPECT_EQ(FakeEffect::Of(own)->Count(effClose), 1);
    EXPECT_EQ(audio.suspendCount.load(), 0);
    g_yes = false;
    SetDocumentFileChooser(previousChooser);
    SetPluginQuestion(previousQuestion);
    std::filesystem::remove_all(dir);
}

// A pattern file whose line ends were all turned into CRs loads the patterns it holds.
TEST_F(Documents, APatternFileWithCarriageReturnLineEndsLoadsItsNotes)
{
    const auto dir = std::filesystem::temp_directory_path() / "kova-docs-cr";
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "cr.ptn").string();
    CInstrument* source = NewStrip();
    FillRichStrip(*source);
    ASSERT_TRUE(SaveStripPatternFile(source, path.c_str()));
    std::string text;
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        // Each line end was CR LF; dropping the LF leaves a lone CR, which the reader has to
        // accept as a line end.
        for (char c : all.str())
            if (c != '\n')
                text += c;
    }
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    CInstrument* t = NewStrip();
    // The pattern block holds events for the plug-in's parameters by position, so the target strip
    // needs the same parameters in the same order for its written patterns to match the source's.
    FillRichStrip(*t); // the same automated parameters; its patterns are replaced
    ASSERT_TRUE(t->LoadPatternFileIntoStrip(path.c_str()));
    EXPECT_TRUE(shell.questions.empty()) << "the file is whole";
    EXPECT_EQ(t->patterns[15]->notes.size(), 5u);
    EXPECT_EQ(WrittenBytes([&](FILE* f) { WritePattern(t, f); }), WrittenBytes([&](FILE* f) { WritePattern(source, f); }));
    std::filesystem::remove_all(dir);
}

// An instrument or pattern file cut short: the user is told how much can be read, and only a Yes
// lets it replace what the strip holds. Whole files load without a question.
TEST_F(Documents, ACutInstrumentOrPatternFileLoadsOnlyWhenTheUserAgrees)
{
    DocumentFileChooser previousChooser = SetDocumentFileChooser(&Answer);
    const auto dir = std::filesystem::temp_directory_path() / "kova-docs-cut";
    std::filesystem::create_directories(dir);
    auto write = [](const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    };
    auto read = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    };
    CInstrument* source = NewStrip();
    FillRichStrip(*source);
    const std::string whole = (dir / "whole.ist").string(), cut = (dir / "cut.ist").string();
    ASSERT_TRUE(source->SaveFile(whole.c_str(), true));
    const std::string bytes = read(whole);
    // Cut inside the notes of pattern 8: patterns 0..7 (five notes each) can be read.
    const size_t at = bytes.find("PATTERN_NOTES;8;");
    ASSERT_NE(at, std::string::npos);
    // The 16 characters of the key and number and four more, "24;0", are kept: the cut falls in
    // the header of pattern 8, before its first note. Eight patterns of five notes remain, which
    // gives the 40 notes in the question.
    write(cut, bytes.substr(0, at + 20));

    CInstrument* s = NewStrip();
    CopyText(s->title, "Kept");
    s->patterns[0]->AddNote(0.0f, 1.0f, 60, 100);
    CopyText(s->filePath, "C:\\songs\\own.ist");
    g_answer = cut.c_str();
    // First the user declines: the question has been asked, and title, notes and path must be
    // untouched.
    shell.yes = false;
    s->LoadDialog();
    ASSERT_EQ(shell.questions.size(), 1u);
    EXPECT_NE(shell.questions[0].find("instrument file is incomplete"), std::string::npos) << shell.questions[0];
    EXPECT_NE(shell.questions[0].find("40 notes, 2 presets"), std::string::npos) << shell.questions[0];
    EXPECT_STREQ(s->title, "Kept");
    EXPECT_EQ(s->patterns[0]->notes.size(), 1u);
    EXPECT_STREQ(s->filePath, "C:\\songs\\own.ist");

    shell.yes = true;
    s->LoadDialog();
    EXPECT_EQ(shell.questions.size(), 2u);
    EXPECT_STRNE(s->title, "Kept");
    EXPECT_EQ(s->patterns[7]->notes.size(), 5u);
    // Pattern 9 lies behind the cut, so it is empty; the strip takes the path of the cut file
    // because the dialog's load went through.
    EXPECT_TRUE(s->patterns[9]->notes.empty());
    EXPECT_STREQ(s->filePath, cut.c_str());

    shell.questions.clear();
    EXPECT_TRUE(s->LoadFile(whole.c_str()));
    EXPECT_TRUE(shell.questions.empty());
    EXPECT_EQ(s->patterns[15]->notes.size(), 5u);

    // Pattern files, from the strip menu and the piano roll.
    const std::string ptn = (dir / "cut.ptn").string();
    ASSERT_TRUE(SaveStripPatternFile(source, ptn.c_str()));
    const std::string pattern = read(ptn);

    // The files open with "FILE;START;" and end with "FILE;END;": every cut of either is found,
    // after any line end too. One without them (the older form) reads to its end as before.
    const std::string older = pattern.substr(13, pattern.size() - 13 - 11);
    struct Row {
        const char* what;
        std::string bytes;
        DocumentKind kind;
        bool everyCutFound;
    } rows[] = {
        {"instrument file", bytes, DocumentKind::Instrument, true},
        {"pattern file", pattern, DocumentKind::Pattern, true},
        {"pattern file of the older form", older, DocumentKind::Pattern, false},
    };
    ASSERT_EQ(pattern.rfind("FILE;START;\r\nSTEPNUMBER_MODE;", 0), 0u);
    ASSERT_EQ(bytes.substr(bytes.size() - 11), "FILE;END;\r\n");
    for (const Row& row : rows) {
        // Measures only the first size bytes of the row, as if the file ended there, and loads
        // nothing into a strip.
        auto complete = [&](size_t size) {
            FILE* f = StreamOf(row.bytes.substr(0, size));
            bool whole = MeasureDocument(f, row.kind).complete;
            std::fclose(f);
            return whole;
        };
        EXPECT_TRUE(complete(row.bytes.size())) << row.what;
        int missed = 0, lineEnds = 0;
        // The loop stops before the cut that would lose just the final LF, since the end record is
        // then complete. Cuts right after an LF are tried without exception, others at each
        // seventh position to keep the run short.
        for (size_t cut = 1; cut + 1 < row.bytes.size(); ++cut) {
            if (row.bytes[cut - 1] != '\n' && cut % 7 != 0)
                continue; // every line end, and a sample of the rest
            // Counts the tried cuts that fall right after a CR or an LF. In the older form such a
            // cut looks like a whole file, because no end record is there to be missed, so the
            // number of missed cuts must equal this count.
            lineEnds += row.bytes[cut - 1] == '\n' || row.bytes[cut - 1] == '\r';
            if (complete(cut))
                ++missed;
        }
        if (row.everyCutFound)
            EXPECT_EQ(missed, 0) << row.what << ": " << missed << " cuts read as whole";
        else
            EXPECT_EQ(missed, lineEnds) << row.what;
    }
    // Two characters are kept after the key and number, "19" for the steps of pattern 3. The notes
    // of patterns 0 to 2 remain, three times five, hence the 15 notes in the question.
    write(ptn, pattern.substr(0, pattern.find("PATTERN_NOTES;3;") + 18));
    CPianoRollFile window;
    window.strip = s;
    for (bool roll : {false, true}) {
        SCOPED_TRACE(roll ? "piano roll" : "strip menu");
        auto load = [&] { return roll ? LoadPatternFile(&window, ptn.c_str()) : s->LoadPatternFileIntoStrip(ptn.c_str()); };
        // Both ways of loading start from the same strip: one note in pattern 5 and nothing else.
        // The note stays after a No; after a Yes it is gone, although the cut file holds nothing
        // for pattern 5.
        s->ResetPatterns();
        s->patterns[5]->AddNote(2.0f, 1.0f, 50, 90);
        shell.questions.clear();
        shell.yes = false;
        EXPECT_FALSE(load());
        ASSERT_EQ(shell.questions.size(), 1u);
        EXPECT_NE(shell.questions[0].find("pattern file is incomplete"), std::string::npos);
        EXPECT_NE(shell.questions[0].find("15 notes"), std::string::npos) << shell.questions[0];
        ASSERT_EQ(s->patterns[5]->notes.size(), 1u);
        EXPECT_EQ(s->patterns[5]->notes[0]->key, 50);
        shell.yes = true;
        EXPECT_TRUE(load());
        EXPECT_EQ(s->patterns[2]->notes.size(), 5u);
        EXPECT_TRUE(s->patterns[5]->notes.empty());
    }
    g_answer = nullptr;
    SetDocumentFileChooser(previousChooser);
    std::filesystem::remove_all(dir);
}
