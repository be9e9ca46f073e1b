// Three strips with the test synth in a window under wine: the strip menu's state per strip,
// Move Down and Remove through the menu (the console laid out again, no control left behind),
// a preset stored and recalled changing what the synth plays, the strips' icons, and a
// screenshot of the strip menu open (strip-menu-screenshot.bmp in the test's folder).
#include "tests/controls/win/TestWindow.h"
#include "tests/shell/win/WindowTestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "common/BoundedText.h"
#include "common/win/UiSeam.h"
#include "host/controls/SwitchCtrl.h"
#include "host/engine/Audio.h"
#include "host/engine/HostShell.h"
#include "host/engine/Plugin.h"
#include "host/model/Instrument.h"
#include "host/model/Presets.h"

namespace {

constexpr int kStripHeight = 120;
constexpr int kStripStep = 122;

// Answers the strip menu: records the state of Move Up and Move Down, then picks the entry with
// the wanted text (none when empty). With `show`, the real menu is shown and captured first.
struct MenuAnswer : IUiAnswerer {
    std::string want;
    bool show = false;
    bool upGreyed = false, downGreyed = false;
    int menus = 0;
    int OnMessageBox(HWND, const char*, const char*, UINT) override { return IDOK; }
    INT_PTR OnDialog(HINSTANCE, const char*, HWND, DLGPROC, LPARAM) override { return IDCANCEL; }
    bool OnFileDialog(OPENFILENAMEA*, bool) override { return false; }
    int OnPopupMenu(HMENU menu, UINT flags, int x, int y, HWND owner) override
    {
        ++menus;
        upGreyed = (GetMenuState(menu, CInstrument::kMenuMoveUp, MF_BYCOMMAND) & MF_GRAYED) != 0;
        downGreyed = (GetMenuState(menu, CInstrument::kMenuMoveDown, MF_BYCOMMAND) & MF_GRAYED) != 0;
        if (show) {
            // The timer captures the screen while the menu's loop runs, then closes the menu.
            SetTimer(owner, 77, 400, &CaptureAndClose);
            TrackPopupMenu(menu, flags, x, y, 0, owner, nullptr);
            KillTimer(owner, 77);
        }
        for (int i = 0; i < GetMenuItemCount(menu); ++i) {
            char text[128] = "";
            GetMenuStringA(menu, (UINT)i, text, sizeof(text), MF_BYPOSITION);
            if (!want.empty() && want == text)
                return (int)GetMenuItemID(menu, i);
        }
        return 0;
    }
    static void CALLBACK CaptureAndClose(HWND hwnd, UINT, UINT_PTR id, DWORD)
    {
        KillTimer(hwnd, id);
        // The top-left part of the screen: the window and the menu over it.
        const RECT topLeft{0, 0, 900, 420};
        captured = shelltest::SaveOwnPixelsBmp(hwnd, topLeft, "strip-menu-screenshot.bmp");
        EndMenu();
    }
    static bool captured;
};
bool MenuAnswer::captured = false;

// The main window's share: the console laid out in the engine's order, removed strips taken
// out of the window (deleted at the end: the menu button's callback still runs in them).
struct ConsoleShell : CHostShellDefaults {
    CTestWindow* window = nullptr;
    std::vector<CInstrument*> removed;
    void LayoutStrips() override
    {
        int y = 0, tag = 0;
        for (CInstrument* s : GetAudio()->instruments) {
            s->SetPos(0, y);
            s->tag = tag++;
            y += kStripStep;
        }
        window->Layout();
        window->Layout();
    }
    void StripRemoved(CInstrument* s) override
    {
        auto& c = window->children;
        c.erase(std::remove(c.begin(), c.end(), s), c.end());
        removed.push_back(s);
    }
};

class StripMenuWindow : public ::testing::Test {
  protected:
    void SetUp() override
    {
        SetHostGuiThread();
        SetAudio(&audio);
        audio.AllocateOutputBus();
        audio.CreateMasterParams();
        audio.sampleRate = 44100;
        audio.blockSize = 32;
        previousAnswerer = UiSetAnswerer(&answer);
        previousShell = SetHostShell(&shell);
    }
    void TearDown() override
    {
        for (CInstrument* s : audio.instruments)
            if (s->plugin)
                s->plugin->Unload();
        audio.instruments.clear();
        for (CInstrument* s : shell.removed)
            delete s;
        for (CPlugin* p : audio.masterInserts)
            p->Unload();
        SetHostShell(previousShell);
        UiSetAnswerer(previousAnswerer);
        FreeAllRetired();
        SetAudio(nullptr);
    }
    // The test synth's state is one per process: one strip plays it.
    CInstrument* AddStrip(CTestWindow& w, const char* title, bool synth = false)
    {
        CInstrument* s = w.Add(new CInstrument(w.hwnd, nullptr, w.backDC, 0));
        s->width = 1300;
        s->height = kStripHeight;
        CopyText(s->title, title);
        if (synth) {
            EXPECT_TRUE(s->plugin->Load(KOVA_TEST_SYNTH_DLL, kPluginKindInstrument));
        }
        s->level = 127.0f;
        s->gainSmooth[0] = s->gainSmooth[1] = audio.stripGainTable[127];
        audio.instruments.push_back(s);
        return s;
    }
    void ClickMenu(CTestWindow& w, CInstrument* s)
    {
        CSwitchCtrl* m = s->menuSwitch;
        SetCursorPos(m->absX + 10, m->absY + 30);
        w.Click(m->absX + 10, m->absY + 10);
    }
    float RenderRms(int blocks)
    {
        double sum = 0.0;
        int n = 0;
        for (int b = 0; b < blocks; ++b) {
            audio.Render();
            for (int i = 0; i < audio.blockSize; ++i, ++n)
                sum += (double)audio.outputBus[0][i] * audio.outputBus[0][i];
        }
        return (float)std::sqrt(sum / n);
    }

    CAudio audio;
    MenuAnswer answer;
    ConsoleShell shell;
    IUiAnswerer* previousAnswerer = nullptr;
    IHostShell* previousShell = nullptr;
};

TEST_F(StripMenuWindow, MenuStateMovesRemovesAndScreenshot)
{
    CTestWindow w(1300, 3 * kStripStep, "KovaStudio strip menu");
    shell.window = &w;
    CInstrument* a = AddStrip(w, "Bass", true);
    CInstrument* b = AddStrip(w, "Keys");
    CInstrument* c = AddStrip(w, "Pad");
    shell.LayoutStrips();

    // Move Up greyed on the first strip, Move Down on the last, neither in the middle.
    struct {
        CInstrument* strip;
        bool up, down;
    } states[] = {{a, true, false}, {b, false, false}, {c, false, true}};
    for (auto& st : states) {
        ClickMenu(w, st.strip);
        EXPECT_EQ(answer.upGreyed, st.up) << st.strip->title;
        EXPECT_EQ(answer.downGreyed, st.down) << st.strip->title;
    }
    EXPECT_EQ(answer.menus, 3);
    EXPECT_EQ(audio.instruments, (std::vector<CInstrument*>{a, b, c})); // nothing chosen

    // Move Down on the first strip: order 1, 0, 2, and the layout shows them so.
    answer.want = "Move Down";
    ClickMenu(w, a);
    EXPECT_EQ(audio.instruments, (std::vector<CInstrument*>{b, a, c}));
    EXPECT_EQ(b->absY, 0);
    EXPECT_EQ(a->absY, kStripStep);
    EXPECT_EQ(a->menuSwitch->absY, kStripStep + 8);

    // Remove the middle strip (soloed alone): the others sound again and nothing of it is drawn.
    a->solo = 1.0f;
    CInstrument::OnSoloButton(a->soloSwitch);
    ASSERT_EQ(c->mutedBySolo, 1.0f);
    answer.want = "Remove Instrument";
    ClickMenu(w, a);
    EXPECT_EQ(audio.instruments, (std::vector<CInstrument*>{b, c}));
    EXPECT_EQ(b->mutedBySolo + c->mutedBySolo, 0.0f);
    ASSERT_EQ(a->children.size(), 1u);
    EXPECT_FALSE(a->menuSwitch->visible);
    EXPECT_EQ(c->absY, kStripStep);
    w.RedrawAll();
    for (int x : {10, 300, 700, 1000, 1290})
        EXPECT_EQ(w.Pixel(x, 2 * kStripStep + 60), (COLORREF)0x303030) << x;
    // A click where the removed strip's menu button was reaches nothing.
    int menusBefore = answer.menus;
    w.Click(10, 2 * kStripStep + 15);
    EXPECT_EQ(answer.menus, menusBefore);

    // The icons: the numbered one, a skin one, and a number that names no bitmap.
    auto iconPixel = [](void* icon, int x, int y) {
        ICONINFO ii{};
        if (!icon || !GetIconInfo(static_cast<HICON>(icon), &ii))
            return (COLORREF)CLR_INVALID;
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, ii.hbmColor);
        COLORREF c = GetPixel(dc, x, y);
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(ii.hbmColor);
        DeleteObject(ii.hbmMask);
        return c;
    };
    for (int index : {-1, 3, 400}) {
        b->iconIndex = index;
        b->UpdateIcon();
        ASSERT_NE(b->icon, nullptr) << index;
        COLORREF corner = iconPixel(b->icon, 3, 3);
        if (index == 3)
            EXPECT_GT(GetBValue(corner), 150) << "the blue tile of bitmap 233";
        else
            EXPECT_EQ(corner, (COLORREF)0) << "the numbered icon's black, index " << index;
    }

    // The menu open on the first strip.
    answer.want.clear();
    answer.show = true;
    ClickMenu(w, b);
    EXPECT_TRUE(MenuAnswer::captured);
}

TEST_F(StripMenuWindow, StoredPresetChangesWhatTheSynthPlays)
{
    CTestWindow w(1300, 3 * kStripStep, "KovaStudio presets");
    shell.window = &w;
    AddStrip(w, "Bass");
    AddStrip(w, "Keys");
    CInstrument* lead = AddStrip(w, "Lead", true);
    shell.LayoutStrips();
    CPresetState presets;
    std::vector<CInstrument*>& strips = audio.instruments;
    // The level the quiet setting gives, set directly.
    QueueMidiEvent(lead->plugin, 0x90, 69, 127, 0, true);
    audio.playing = 1.0f;
    lead->plugin->SetParameter(1, 0.2f);
    RenderRms(20);
    float direct = RenderRms(40);
    OnPresetMenu(presets, strips, 1, -1); // preset 1 holds the quiet lead
    OnPresetMenu(presets, strips, 1, -1); // preset 2 too, until the strips change
    lead->plugin->SetParameter(1, 0.8f);
    RenderRms(20);
    float loud = RenderRms(40);

    presets.selected = 0.0f; // stores the loud lead into preset 2, recalls preset 1
    OnPresetSelect(presets, strips);
    EXPECT_FLOAT_EQ(lead->plugin->effect->getParameter(lead->plugin->effect, 1), 0.2f);
    RenderRms(20);
    float quiet = RenderRms(40);
    presets.selected = 1.0f;
    OnPresetSelect(presets, strips);
    RenderRms(20);
    float again = RenderRms(40);
    std::printf("synth level (RMS) by preset: %.4f (preset 2), %.4f (preset 1), %.4f (preset 2 again); "
                "%.4f set directly\n",
                loud, quiet, again, direct);
    ASSERT_GT(direct, 1e-4f);
    EXPECT_LT(quiet / loud, 0.5f);
    EXPECT_NEAR(quiet / direct, 1.0f, 0.05f);
    EXPECT_NEAR(again / loud, 1.0f, 0.05f);
}

} // namespace
