// The parameter-event editor in a window under wine, as the piano roll holds it: a learned
// plug-in parameter drawn with the pencil and the ruler through posted mouse messages, the
// plug-in hearing those values when the pattern plays, and a screenshot of the editor with its
// curves, a selection and the parameter menu open (event-editor-screenshot.bmp).
#include "tests/controls/win/TestWindow.h"
#include "tests/mixer/MixerFixture.h"
#include "tests/shell/win/WindowTestHelpers.h"

#include "common/win/UiSeam.h"
#include "host/controls/EventCtrl.h"
#include "host/controls/SwitchCtrl.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

void Pump()
{
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
}

void Post(HWND w, UINT msg, int x, int y, WPARAM keys = 0)
{
    PostMessageA(w, msg, keys, MAKELPARAM(x, y));
    Pump();
}

void PostDrag(HWND w, int x0, int y0, int x1, int y1, bool right = false, int steps = 8)
{
    Post(w, WM_MOUSEMOVE, x0, y0);
    Post(w, right ? WM_RBUTTONDOWN : WM_LBUTTONDOWN, x0, y0, right ? MK_RBUTTON : MK_LBUTTON);
    for (int i = 1; i <= steps; ++i)
        Post(w, WM_MOUSEMOVE, x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps,
             right ? MK_RBUTTON : MK_LBUTTON);
    Post(w, right ? WM_RBUTTONUP : WM_LBUTTONUP, x1, y1);
}

// Shows the real popup menu, photographs the window with the menu open over it, then closes it.
class MenuPhotographer : public IUiAnswerer {
  public:
    HWND window = nullptr;
    RECT area{};
    bool saved = false;
    int items = 0;
    int OnMessageBox(HWND, const char*, const char*, UINT) override { return IDOK; }
    INT_PTR OnDialog(HINSTANCE, const char*, HWND, DLGPROC, LPARAM) override { return IDCANCEL; }
    bool OnFileDialog(OPENFILENAMEA*, bool) override { return false; }
    int OnPopupMenu(HMENU menu, UINT flags, int x, int y, HWND owner) override
    {
        items = GetMenuItemCount(menu);
        s_self = this;
        UINT_PTR timer = SetTimer(nullptr, 0, 400, &Shoot);
        int id = (int)TrackPopupMenu(menu, flags | TPM_RETURNCMD, x, y, 0, owner, nullptr);
        KillTimer(nullptr, timer);
        return id;
    }

  private:
    static void CALLBACK Shoot(HWND, UINT, UINT_PTR id, DWORD)
    {
        KillTimer(nullptr, id);
        s_self->saved = shelltest::SaveOwnPixelsBmp(s_self->window, s_self->area, "event-editor-screenshot.bmp");
        EndMenu();
    }
    static MenuPhotographer* s_self;
};
MenuPhotographer* MenuPhotographer::s_self = nullptr;

class EventEditorWindow : public MixerFixture {};

TEST_F(EventEditorWindow, PencilAndRulerDrawWhatThePlugInHears)
{
    CInstrument* s = AddStrip();
    CParamEvent* cutoff = CParamEvent::InitRange("Cutoff", 0.0f, 1.0f);
    cutoff->index = 3;
    cutoff->colour = 0x40C0FF;
    s->plugin->params.PushBack(cutoff);
    s->plugin->shownParam = 0;
    s->mixParams[0]->colour = 0x60A0FF;
    s->mixParams[1]->colour = 0x80FF80;
    s->midiParams[0]->colour = 0xFF80C0;

    CTestWindow w(1000, 350, "Parameter events");
    CEventCtrl* e = w.Add(new CEventCtrl(w.hwnd, nullptr, w.backDC, 5, 40, 990, 300));
    e->patternMode = 1;
    e->leftMargin = 54;
    w.Layout();
    e->SetInstrument(s);
    w.RedrawAll();
    EXPECT_STREQ(e->paramButton->caption, "Cutoff");
    // Step t at X(t), fraction f at Y(f), in window coordinates.
    const int H = 300 - 35 - 2;
    auto X = [&](float t) { return e->absX + 54 + (int)(t * 24.0f); };
    auto Y = [&](float f) { return e->absY + 35 + (int)((1.0f - f) * (float)H); };
    CSwapList<CEventPoint>& list = cutoff->patternEvents[0];

    // The pencil: a stroke rising from step 1 to step 3.
    PostDrag(w.hwnd, X(1), Y(0.2f), X(3), Y(0.6f));
    ASSERT_FALSE(list.empty());
    EXPECT_NEAR(list.front()->time, 1.0f, 1e-4f);
    EXPECT_NEAR(list.front()->value, 0.2f, 0.01f);
    EXPECT_NEAR(list.back()->value, 0.6f, 0.01f);
    size_t pencilCount = list.size();

    // The ruler, chosen by a posted click on its switch: a line from step 6 to step 10.
    Post(w.hwnd, WM_LBUTTONDOWN, e->rulerSwitch->absX + 20, e->rulerSwitch->absY + 10, MK_LBUTTON);
    Post(w.hwnd, WM_LBUTTONUP, e->rulerSwitch->absX + 20, e->rulerSwitch->absY + 10);
    ASSERT_EQ(e->rulerOn, 1.0f);
    ASSERT_EQ(e->pencilOn, 0.0f);
    PostDrag(w.hwnd, X(6), Y(0.1f), X(10), Y(0.9f));
    ASSERT_GT(list.size(), pencilCount + 90); // one event per tick over four steps
    EXPECT_NEAR(list.back()->time, 10.0f, 1e-4f);
    EXPECT_NEAR(list.back()->value, 0.9f, 0.01f);
    for (size_t i = 1; i < list.size(); ++i)
        ASSERT_LE(list[i - 1]->time, list[i]->time);

    // The pattern plays: the plug-in gets the drawn values at their steps.
    MixFake& f = FakeOf(s);
    f.sets.clear();
    audio.playing = 1.0f;
    Render(4 * 12); // twelve steps
    std::vector<float> heard;
    for (auto [index, value] : f.sets)
        if (index == 3)
            heard.push_back(value);
    ASSERT_GT(heard.size(), 50u);
    EXPECT_NEAR(heard.front(), 0.2f, 0.01f);
    EXPECT_NEAR(heard.back(), 0.9f, 0.01f);
    // The pencil's rise, then the ruler's rise from 0.1.
    size_t ruler = 1;
    while (ruler < heard.size() && heard[ruler] >= heard[ruler - 1] - 1e-6f)
        ++ruler;
    ASSERT_LT(ruler, heard.size());
    EXPECT_NEAR(heard[ruler], 0.1f, 0.01f);
    for (size_t i = ruler + 1; i < heard.size(); ++i)
        EXPECT_GE(heard[i] + 1e-6f, heard[i - 1]);
    audio.playing = 0.0f;

    // One Undo takes the ruler line back.
    e->Undo();
    EXPECT_EQ(list.size(), pencilCount);
    e->Redo();

    // The picture: background curves, a selection made with the right button, the play marker.
    auto points = [](CSwapList<CEventPoint>& l, std::initializer_list<std::pair<float, float>> v) {
        for (auto [t, x] : v)
            l.PushBack(new CEventPoint(t, x));
    };
    points(s->mixParams[0]->patternEvents[0], {{0, 100}, {4, 70}, {8, 110}, {12, 90}});
    points(s->midiParams[0]->patternEvents[0], {{0, 40}, {5, 90}, {11, 64}});
    CEventCtrl::OnToolSwitch(e->pencilSwitch);
    PostDrag(w.hwnd, X(7), Y(0.5f), X(9), Y(0.5f), true);
    EXPECT_GE(e->selFirst, 0);
    EXPECT_GT(e->selLast, e->selFirst);
    e->SetPlayPosition(5, true);
    w.RedrawAll();
    e->SetPlayPosition(5, true);
    COLORREF marker = w.Pixel(X(5), e->absY + 35 + 4);
    EXPECT_EQ(marker, RGB(0, 255, 0));
    COLORREF sel = w.Pixel(X(8), Y(0.5f));
    (void)sel;

    // The parameter menu, open over the editor, photographed.
    MenuPhotographer photographer;
    RECT wr{};
    GetWindowRect(w.hwnd, &wr);
    photographer.window = w.hwnd;
    photographer.area = RECT{wr.left, wr.top, wr.right, wr.top + 480};
    IUiAnswerer* previous = UiSetAnswerer(&photographer);
    SetForegroundWindow(w.hwnd);
    SetCursorPos(wr.left + 590, wr.top + 70); // the menu opens right of the curves
    Pump();
    CEventCtrl::ShowParameterMenu(e->paramButton);
    UiSetAnswerer(previous);
    EXPECT_GT(photographer.items, 20);
    EXPECT_TRUE(photographer.saved);
    EXPECT_STREQ(e->paramButton->caption, "Cutoff"); // dismissed: nothing changed

    // A full repaint with 100,000 events in the list, drawn by GDI (the figure is printed).
    std::vector<CEventPoint*> many;
    for (int i = 0; i < 100000; ++i)
        many.push_back(new CEventPoint((float)i / 24.0f, (float)(i % 97) / 96.0f));
    list.Assign(many);
    e->firstStep = 2000;
    LARGE_INTEGER freq, t0, t1;
    QueryPerformanceFrequency(&freq);
    QueryPerformanceCounter(&t0);
    for (int i = 0; i < 20; ++i)
        e->Repaint(true);
    QueryPerformanceCounter(&t1);
    std::printf("full repaint, 100000 events: %.0f us\n",
                (double)(t1.QuadPart - t0.QuadPart) * 1e6 / (double)freq.QuadPart / 20.0);

    e->SetInstrument(nullptr);
    EXPECT_EQ(e->events, nullptr);
}

} // namespace
