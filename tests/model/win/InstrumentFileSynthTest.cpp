// An instrument file made from a strip playing KovaSynthI brings the same sound back: the file
// is loaded into a new strip of a fresh engine and both strips render the same pattern. A file
// naming KovaReverb leaves a strip playing its synth as it was.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/BoundedText.h"
#include "common/win/UiSeam.h"
#include "host/model/Instrument.h"
#include "host/model/PluginTrust.h"
#include "tests/engine/win/RenderEngine.h"

namespace {

using renderengine::Rms;
using renderengine::RmsDifference;
using renderengine::WindowsPath;

constexpr int kFrames = 44100 * 2;

using Engine = renderengine::RenderEngine;

// Level, pan and four notes in an eight-step pattern.
void Melody(CInstrument* s)
{
    s->level = 110.0f;
    s->pan = -0.5f;
    s->patterns[0]->stepCount = 8;
    for (int k = 0; k < 4; ++k)
        s->patterns[0]->AddNote(2.0f * k, 1.5f, 57 + 3 * k, 100);
}

struct KeptMessages : IUiAnswerer {
    std::vector<std::string> shown;
    int OnMessageBox(HWND, const char* text, const char*, UINT) override
    {
        shown.push_back(text ? text : "");
        return IDOK;
    }
    INT_PTR OnDialog(HINSTANCE, const char*, HWND, DLGPROC, LPARAM) override { return 0; }
    int OnPopupMenu(HMENU, UINT, int, int, HWND) override { return 0; }
    bool OnFileDialog(OPENFILENAMEA*, bool) override { return false; }
};

} // namespace

TEST(InstrumentFileSynth, SavedStripLoadsIntoANewStripAndSoundsTheSame)
{
    const std::string dll = WindowsPath(KOVA_SYNTH_DLL);
    // The synth's folder, as if chosen through "Load Plugin...": files may name it.
    AllowPluginFolderOf(dll.c_str());
    const std::string file = (std::filesystem::temp_directory_path() / "kova-synth-strip.ist").string();
    std::vector<float> original;
    {
        Engine e;
        CInstrument* s = new CInstrument;
        ASSERT_TRUE(e.AddStrip(s, dll));
        // A program other than the first, with one of its values moved, and a melody.
        s->plugin->SetProgram(9);
        s->plugin->SetParameter(3, 0.3f);
        CopyText(s->title, "Lead");
        Melody(s);
        ASSERT_TRUE(s->SaveFile(file.c_str(), false));
        original = e.Play(kFrames);
    }
    std::vector<float> loaded;
    {
        Engine e;
        CInstrument* s = new CInstrument;
        e.audio.instruments.push_back(s);
        ASSERT_TRUE(s->LoadFile(file.c_str()));
        ASSERT_NE(s->plugin->effect, nullptr);
        EXPECT_STREQ(s->plugin->product, "KOVA synth I");
        EXPECT_STREQ(s->title, "Lead");
        EXPECT_EQ(s->plugin->Dispatch(effGetProgram, 0, 0, nullptr, 0.0f), 9);
        ASSERT_EQ(s->patterns[0]->notes.size(), 4u);
        loaded = e.Play(kFrames);
    }
    // The comparison tells programs apart: the same notes on the first program sound otherwise.
    std::vector<float> other;
    {
        Engine e;
        CInstrument* s = new CInstrument;
        ASSERT_TRUE(e.AddStrip(s, dll));
        Melody(s);
        other = e.Play(kFrames);
    }
    std::filesystem::remove(file);
    ASSERT_EQ(original.size(), loaded.size());
    ASSERT_EQ(original.size(), other.size());
    const double level = Rms(original);
    ASSERT_GT(level, 1e-3) << "the strip made no sound";
    EXPECT_LT(RmsDifference(original, loaded), level * 1e-3) << "level " << level;
    EXPECT_GT(RmsDifference(original, other), level * 0.1);
}

// The effect is refused before the strip changes (one message): the strip sounds as one that never
// saw the file, note for note.
TEST(InstrumentFileSynth, AFileNamingAnEffectLeavesTheStripPlayingItsSynth)
{
    const std::string dll = WindowsPath(KOVA_SYNTH_DLL);
    const std::string reverb = WindowsPath(KOVA_REVERB_DLL);
    AllowPluginFolderOf(dll.c_str());
    AllowPluginFolderOf(reverb.c_str());
    const std::string file = (std::filesystem::temp_directory_path() / "kova-names-an-effect.ist").string();
    std::ofstream(file, std::ios::binary) << "PLUGIN;" << reverb << ";\r\nTITLE;Verb;\r\nPLUGIN;END;\r\n";
    KeptMessages ui;
    IUiAnswerer* previous = UiSetAnswerer(&ui);
    auto play = [&](bool readFile) {
        Engine e;
        CInstrument* s = new CInstrument;
        EXPECT_TRUE(e.AddStrip(s, dll));
        CopyText(s->title, "Lead");
        Melody(s);
        if (readFile) {
            AEffect* synth = s->plugin->effect;
            EXPECT_FALSE(s->LoadFile(file.c_str()));
            EXPECT_EQ(s->plugin->effect, synth);
            EXPECT_STREQ(s->title, "Lead");
            EXPECT_EQ(s->patterns[0]->notes.size(), 4u);
        }
        return e.Play(kFrames);
    };
    const std::vector<float> untouched = play(false);
    const std::vector<float> refused = play(true);
    UiSetAnswerer(previous);
    std::filesystem::remove(file);
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(ui.shown[0], "This plugin is not a synth category !");
    ASSERT_EQ(untouched.size(), refused.size());
    const double level = Rms(untouched);
    ASSERT_GT(level, 1e-3) << "the strip made no sound";
    EXPECT_LT(RmsDifference(untouched, refused), level * 1e-3)
        << "level " << level << ", after the refused read " << Rms(refused);
}
