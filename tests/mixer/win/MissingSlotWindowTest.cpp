// Effect slots whose plug-in a song named but that did not load: the slot shows the plug-in's file
// name, dimmed; its menu offers Remove, and Remove drops the records kept for the next save.
// Screenshot: missing-slots-screenshot.bmp in the test's folder.
#include "tests/controls/win/TestWindow.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/win/UiSeam.h"
#include "host/controls/SwitchFaderCtrl.h"
#include "host/engine/Audio.h"
#include "host/engine/HostShell.h"
#include "host/engine/Plugin.h"
#include "host/model/Instrument.h"
#include "host/model/PluginTrust.h"
#include "host/model/Project.h"
#include "tests/mixer/win/MenuByText.h"

namespace {

// The bytes a writer puts into a temporary file.
template <typename Writer>
std::string Written(Writer write)
{
    FILE* f = std::tmpfile();
    write(f);
    // The temporary file is open in binary mode, so the position after the last write is the exact
    // byte count, with each \r\n counted as two.
    std::string out((size_t)std::ftell(f), '\0');
    std::rewind(f);
    // A short read gives back an empty string rather than a half-filled one; an empty file skips
    // the read.
    if (!out.empty() && std::fread(out.data(), 1, out.size(), f) != out.size())
        out.clear();
    std::fclose(f);
    return out;
}

// Feeds the strip a block as if it stood in a song file. The rewind is needed because the write
// leaves the position at the end, and C requires a repositioning between writing and reading one
// stream.
void ReadInto(CInstrument* s, const std::string& block)
{
    FILE* f = std::tmpfile();
    std::fwrite(block.data(), 1, block.size(), f);
    std::rewind(f);
    s->Read(f);
    std::fclose(f);
}

// Returns what ReadProject reported, held in a local so that the file is closed first. The result
// lands in the audio object given to SetAudio, which must therefore be set before the call.
bool ReadSong(const std::string& song)
{
    FILE* f = std::tmpfile();
    std::fwrite(song.data(), 1, song.size(), f);
    std::rewind(f);
    bool ok = ReadProject(f);
    std::fclose(f);
    return ok;
}

// Whether the slot's area of the back buffer holds a pixel of the colour.
bool SlotShows(const CTestWindow& w, const CSwitchFaderCtrl* slot, COLORREF colour)
{
    // Looks for an exact match and stops at the first one. The slot's position must already be
    // laid out and the window drawn.
    for (int y = slot->absY; y < slot->absY + slot->height; ++y)
        for (int x = slot->absX; x < slot->absX + slot->width; ++x)
            if (w.Pixel(x, y) == colour)
                return true;
    return false;
}

} // namespace

TEST(MissingSlotWindow, MissingSlotsShowTheirNameAndRemoveDropsTheirRecords)
{
    SetHostGuiThread();
    CAudio audio;
    SetAudio(&audio);
    MenuByText menus;
    IUiAnswerer* oldAnswerer = UiSetAnswerer(&menus);
    // The gone libraries lie in an allowed folder: they are missing, not refused.
    SetPluginAllowedFolders({"C:\\gone\\"});
    {
        // Song numbers count from one and the array from zero, so EFFECT_2 fills sendEffects[1].
        // PRESET_SIZE;3 matches the three bytes "abc".
        ASSERT_TRUE(ReadSong("VERSION;1.5;\r\nEFFECT_2;C:\\gone\\KovaEcho.dll;\r\nEFFECT_PRESET_2;START;\r\n"
                             "PRESET_SIZE;3;\r\nabc\r\nPRESET;END;\r\n"));
        // A loaded neighbour in the first send slot shows later that Remove leaves other slots'
        // records alone.
        ASSERT_TRUE(audio.sendEffects[0]->Load(KOVA_TEST_EFFECT_DLL, kPluginKindEffect));
        ASSERT_TRUE(IsKeptProjectSlot(audio.sendEffects[1]));

        CTestWindow w(1300, 130, "KovaStudio missing effect slots");
        CInstrument* s = w.Add(new CInstrument(w.hwnd, nullptr, w.backDC, 0));
        s->SetPos(0, 0);
        s->width = 1300;
        s->height = 120;
        audio.instruments = {s};
        // INSERT1 becomes insert index 0. The on state and the parameter event are there so that
        // Remove has more than the plug-in's path to drop.
        ReadInto(s, "TITLE;KovaSynthI;\r\nINSERT1_PLUGIN;C:\\gone\\KovaChorusDeluxe.dll;\r\nINSERT1_ON;1.0000;\r\n"
                    "INSERT1_EVENT_PARAM;2;\r\nINSERT_PARAM_EVENTS_1;START;\r\nPARAM_EVENTS;0;0.0000;0.5000;\r\n"
                    "PARAM_EVENTS;END;\r\n");
        ASSERT_TRUE(s->InsertKept(0));
        ASSERT_TRUE(s->inserts[1]->Load(KOVA_TEST_EFFECT_DLL, kPluginKindEffect));
        s->sendOn[0] = 1.0f;
        s->sendLevel[0] = 100.0f;
        w.Layout();
        w.Layout();
        s->UpdateEffectControls();
        w.RedrawAll();

        CSwitchFaderCtrl* insert = s->insertSlots[0];
        CSwitchFaderCtrl* send = s->sendSlots[1];
        // A null caption marks a loaded slot, whose text is not compared; "" marks a slot that
        // never had a plug-in.
        struct Row {
            CSwitchFaderCtrl* slot;
            bool missing;
            const char* caption;
        } rows[] = {
            {insert, true, "KovaChorusDeluxe"},
            {send, true, "KovaEcho"},
            {s->insertSlots[1], false, nullptr},
            {s->sendSlots[0], false, nullptr},
            {s->sendSlots[2], false, ""},
        };
        for (const Row& row : rows) {
            SCOPED_TRACE(row.caption ? row.caption : "loaded");
            EXPECT_TRUE(row.slot->visible);
            EXPECT_EQ(row.slot->missing != 0, row.missing);
            // A missing slot counts as empty too: both flags are set, and only the missing flag
            // tells it from a plain empty one.
            EXPECT_EQ(row.slot->empty != 0, row.caption != nullptr);
            if (row.caption) {
                EXPECT_STREQ(row.slot->caption, row.caption);
            }
            EXPECT_EQ(SlotShows(w, row.slot, row.slot->missingColour), row.missing);
        }
        ASSERT_TRUE(w.SaveBmp("missing-slots-screenshot.bmp"));

        // Remove is offered and drops what was kept: the next save names neither plug-in.
        EXPECT_NE(Written([&](FILE* f) { s->Write(f, false); }).find("INSERT1_PLUGIN;C:\\gone\\"), std::string::npos);
        menus.want = "Remove";
        w.Click(insert->absX + 10, insert->absY + 8, 1);
        w.Click(send->absX + 10, send->absY + 8, 1);
        // Each menu holding the entry adds one value, so this also proves that both clicks opened
        // a menu with Remove in it.
        ASSERT_EQ(menus.wantedGrey, (std::vector<bool>{false, false}));
        EXPECT_FALSE(s->InsertKept(0));
        EXPECT_TRUE(s->keptInserts[0].blocks.empty());
        EXPECT_FALSE(IsKeptProjectSlot(audio.sendEffects[1]));
        EXPECT_EQ(insert->missing, 0);
        EXPECT_EQ(send->missing, 0);
        EXPECT_EQ(s->insertOn[0], 0.0f);
        std::string block = Written([&](FILE* f) { s->Write(f, false); });
        // The bare prefix catches the plug-in, on-state and event records in one search.
        EXPECT_EQ(block.find("INSERT1_"), std::string::npos);
        EXPECT_NE(block.find("INSERT2_PLUGIN;"), std::string::npos);
        std::string song = Written([](FILE* f) { WriteProject(f); });
        EXPECT_EQ(song.find("EFFECT_2;"), std::string::npos);
        // Needs its own search, since "EFFECT_PRESET_2;" does not contain "EFFECT_2;".
        EXPECT_EQ(song.find("EFFECT_PRESET_2;"), std::string::npos);
        EXPECT_NE(song.find("EFFECT_1;"), std::string::npos);
        // An empty slot still offers nothing to remove.
        w.Click(insert->absX + 10, insert->absY + 8, 1);
        // The earlier answers were both false, so true can only come from this third click.
        EXPECT_EQ(menus.wantedGrey.back(), true);

        // The list holds plain pointers, so it is emptied while the strip still exists.
        audio.instruments.clear();
        s->plugin->Unload();
        for (CPlugin* p : s->inserts)
            p->Unload();
    }
    for (CPlugin* p : audio.sendEffects)
        p->Unload();
    // The kept blocks, allowed folders, answerer and audio pointer are set outside this test's
    // locals, so they are put back for the next test; the last two point at objects that end with
    // this function.
    ForgetKeptProjectBlocks();
    SetPluginAllowedFolders({});
    UiSetAnswerer(oldAnswerer);
    SetAudio(nullptr);
}
