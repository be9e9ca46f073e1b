// The framework controls in a frame of this process: gestures from posted mouse messages, what
// the listener and the host are told, the bitmap loader's PNG-first rule, text edit and menu.
#include "plugins/framework/editor/KovaControls.h"
#include "sdk/vstgui/aeffguieditor.h"

#include "common/win/UiSeam.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <thread>
#include <vector>

// Tags below 100 are parameters; the rest have none.
int32_t TagToParameter(int32_t tag)
{
    // Tag 150, for example, gives -1, and the knob that carries it then sends the host no begin or
    // end.
    return tag >= 0 && tag < 100 ? tag : -1;
}

namespace {

// One begin or end of a parameter gesture as the host received it. A complete gesture leaves two
// entries, the begin first.
struct Edit {
    VstInt32 opcode;
    VstInt32 index;
};
// Global because the host callback is a plain function that cannot reach the fixture; SetUp
// empties it so that counts start at 0.
std::vector<Edit> g_edits;

// Reports host version 2400 and records begin and end of edits. Other opcodes return 0 and leave
// no entry, so two entries mean one gesture however many values were sent in between.
VstIntPtr VSTCALLBACK Host(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr, void*, float)
{
    if (opcode == audioMasterVersion)
        return 2400;
    if (opcode == audioMasterBeginEdit || opcode == audioMasterEndEdit)
        g_edits.push_back({opcode, index});
    return 0;
}

// Flags copied while the listener is being called. They have to be taken there: after a click the
// control's own pressed flag is false again, and a test that looked at it then would miss the
// press.
struct Report {
    float value;
    bool pressed;
    bool rightClicked;
};

// Editor and control listener in one: it owns the frame between open and close, and turns each
// valueChanged call into a Report that the tests read after the messages have been pumped.
class Editor : public AEffGUIEditor, public CControlListener {
public:
    explicit Editor(AudioEffect* fx) : AEffGUIEditor(fx) {}
    bool open(void* parent) override
    {
        AEffGUIEditor::open(parent);
        frame = new CFrame(CRect(0, 0, 300, 200), parent, this);
        return true;
    }
    void close() override
    {
        // Gives up the frame and clears the pointer before the base class closes, so a closed
        // editor holds no stale frame and can be opened again, as the last test does.
        if (frame)
            frame->forget();
        frame = nullptr;
        AEffGUIEditor::close();
    }
    void valueChanged(CDrawContext*, CControl* c) override
    {
        Report r{c->getValue(), false, false};
        // The casts pick the flag that the control's class has; a knob or fader matches none of
        // them and leaves both flags false.
        if (auto* b = dynamic_cast<CKovaPushButton*>(c))
            r.pressed = b->pressed;
        if (auto* l = dynamic_cast<CKovaLabel*>(c))
            r.pressed = l->pressed;
        if (auto* s = dynamic_cast<CKovaSwitch*>(c))
            r.rightClicked = s->rightClicked;
        reports.push_back(r);
    }
    std::vector<Report> reports;
};

HWND Parent()
{
    // Created at the first call and kept for the rest of the run, so the window class is
    // registered once and later tests put their frames into the same window.
    static HWND w = nullptr;
    if (!w) {
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "KovaControlsTest";
        RegisterClassA(&wc);
        w = CreateWindowExA(0, wc.lpszClassName, "controls", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 320, 240,
                            nullptr, nullptr, wc.hInstance, nullptr);
    }
    return w;
}

// Dispatches what is queued for this thread's windows and returns when the queue is empty. A press
// whose control tracks the mouse keeps one dispatch busy until the release arrives.
void Pump()
{
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
}

class Controls : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_edits.clear();
        editor = new Editor(&fx); // the effect deletes it
        ASSERT_TRUE(editor->open(Parent()));
        frame = editor->getFrame();
    }
    // Closes while the effect is still alive; the effect is destroyed with the fixture afterwards
    // and deletes the editor then.
    void TearDown() override { editor->close(); }
    HWND FrameWindow() { return static_cast<HWND>(frame->getSystemWindow()); }
    template <class T>
    T* Add(T* control)
    {
        // The frame takes over the control, so tests do not forget what they add here; the
        // returned pointer is good until the editor closes.
        frame->addView(control);
        return control;
    }
    // Posted, not sent: moves and release must already wait in the queue when the press is
    // handled, or a tracking control would have nothing to end its gesture. MAKELPARAM keeps 16
    // bits per coordinate, so a negative y such as -25 survives when read back as signed.
    void Post(UINT msg, WPARAM w, int x, int y) { PostMessageA(FrameWindow(), msg, w, MAKELPARAM(x, y)); }
    void Click(int x, int y)
    {
        Post(WM_LBUTTONDOWN, MK_LBUTTON, x, y);
        Post(WM_LBUTTONUP, 0, x, y);
        Pump();
    }
    // Spaces the moves evenly and ends exactly on the target, since i == steps cancels the
    // division: from 2 to 52 in 5 steps gives 12, 22, 32, 42, 52.
    void Drag(int x0, int y0, int x1, int y1, int steps)
    {
        Post(WM_LBUTTONDOWN, MK_LBUTTON, x0, y0);
        for (int i = 1; i <= steps; ++i)
            Post(WM_MOUSEMOVE, MK_LBUTTON, x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps);
        Post(WM_LBUTTONUP, 0, x1, y1);
        Pump();
    }

    AudioEffect fx{Host, 1, 100};
    Editor* editor = nullptr;
    CFrame* frame = nullptr;
};

TEST_F(Controls, KnobVerticalDragAndUnmappedTag)
{
    auto* knob = Add(new CKovaKnob(CRect(10, 10, 51, 67), editor, 5, nullptr, "Test", kBlackCColor));
    // 63 pixels up from the centre is half the scale (2 pi / 0.05 = 126 pixels for all of it).
    Drag(30, 38, 30, 38 - 63, 9);
    // 63 pixels * 0.05 = 3.15 of 6.283, about 0.501; the tolerance covers the difference from 0.5.
    EXPECT_NEAR(knob->getValue(), 0.5f, 0.005f);
    // Nine moves, yet one begin and one end: the whole drag is a single gesture to the host.
    ASSERT_EQ(g_edits.size(), 2u);
    EXPECT_EQ(g_edits[0].opcode, audioMasterBeginEdit);
    EXPECT_EQ(g_edits[0].index, 5);
    EXPECT_EQ(g_edits[1].opcode, audioMasterEndEdit);
    EXPECT_FALSE(editor->reports.empty());

    // A tag without a parameter: the value moves and the listener hears it, the host nothing.
    g_edits.clear();
    editor->reports.clear();
    auto* free = Add(new CKovaKnob(CRect(100, 10, 141, 67), editor, 150, nullptr, nullptr, kBlackCColor));
    Drag(120, 38, 120, 20, 6);
    EXPECT_GT(free->getValue(), 0.0f);
    EXPECT_FALSE(editor->reports.empty());
    EXPECT_TRUE(g_edits.empty());
    EXPECT_EQ(free->getTag(), 150);
}

TEST_F(Controls, PushButtons)
{
    auto* toggle = Add(new CKovaPushButton(CRect(0, 0, 40, 20), editor, 1, nullptr));
    auto* trigger = Add(new CKovaPushButton(CRect(50, 0, 90, 20), editor, 2, nullptr));
    trigger->trigger = true;
    Click(10, 10);
    ASSERT_EQ(editor->reports.size(), 1u);
    EXPECT_EQ(editor->reports[0].value, 1.0f);
    EXPECT_TRUE(editor->reports[0].pressed);
    // The flag was true inside the callback and is down again once the click is over.
    EXPECT_FALSE(toggle->pressed);
    Click(60, 10);
    // A trigger also reports once, but already with value 0, so it does not latch as the toggle
    // does.
    ASSERT_EQ(editor->reports.size(), 2u);
    EXPECT_EQ(editor->reports[1].value, 0.0f);

    // A delayed press released within 200 ms does nothing and ends unpressed.
    auto* delayed = Add(new CKovaPushButton(CRect(100, 0, 140, 20), editor, 3, nullptr));
    delayed->delayedPress = true;
    g_edits.clear();
    Click(110, 10);
    EXPECT_EQ(editor->reports.size(), 2u);
    EXPECT_FALSE(delayed->pressed);
    EXPECT_EQ(delayed->getValue(), 0.0f);
    EXPECT_TRUE(g_edits.empty());
    // Held longer, it acts.
    HWND fw = FrameWindow();
    Post(WM_LBUTTONDOWN, MK_LBUTTON, 110, 10);
    // The release has to come from another thread, because this one is inside the gesture and
    // cannot post it. 400 ms is well past the 200 ms limit.
    std::thread release([fw] {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        PostMessageA(fw, WM_LBUTTONUP, 0, MAKELPARAM(110, 10));
    });
    Pump(); // the gesture runs until the release arrives
    release.join();
    Pump();
    ASSERT_EQ(editor->reports.size(), 3u);
    EXPECT_EQ(delayed->getValue(), 1.0f);
    EXPECT_EQ(g_edits.size(), 2u);
}

TEST_F(Controls, LabelReportsPressAndRelease)
{
    // A label acts on both edges of a click: 1 while pressed, then 0 on release.
    auto* label = Add(new CKovaLabel(CRect(0, 0, 100, 20), editor, 4, nullptr));
    Click(50, 10);
    ASSERT_EQ(editor->reports.size(), 2u);
    EXPECT_TRUE(editor->reports[0].pressed);
    EXPECT_EQ(editor->reports[0].value, 1.0f);
    EXPECT_FALSE(editor->reports[1].pressed);
    EXPECT_EQ(editor->reports[1].value, 0.0f);
    EXPECT_FALSE(label->pressed);
}

TEST_F(Controls, SwitchRightClickAndMomentary)
{
    auto* sw = Add(new CKovaSwitch(CRect(0, 0, 32, 16), editor, 6, nullptr));
    Post(WM_RBUTTONDOWN, MK_RBUTTON, 10, 8);
    Post(WM_RBUTTONUP, 0, 10, 8);
    Pump();
    EXPECT_TRUE(editor->reports.empty()); // right clicks are ignored unless accepted
    sw->acceptsRightClick = true;
    Post(WM_RBUTTONDOWN, MK_RBUTTON, 10, 8);
    Post(WM_RBUTTONUP, 0, 10, 8);
    Pump();
    ASSERT_EQ(editor->reports.size(), 1u);
    EXPECT_TRUE(editor->reports[0].rightClicked);
    // The right click is told to the listener through the flag and does not switch the value.
    EXPECT_EQ(sw->getValue(), 0.0f);
    // Momentary: switching off from 1 reports again on release.
    sw->momentary = true;
    sw->setValue(1.0f);
    editor->reports.clear();
    Click(10, 8);
    ASSERT_EQ(editor->reports.size(), 2u);
    EXPECT_EQ(sw->getValue(), 0.0f);
    EXPECT_FALSE(sw->held);
}

TEST_F(Controls, FaderFollowsTheDragWithItsNotch)
{
    CBitmap* handle = new CBitmap(30002); // 5 pixels wide
    auto* fader = Add(new CKovaFader(CRect(0, 0, 105, 31), editor, 7, handle, kBlackCColor));
    // Drops the test's own reference; the fader goes on using the bitmap.
    handle->forget();
    fader->setValue(0.0f);
    // At value 0 the 5 pixel handle spans 0 to 5, so the press at 2 is on it. Travel is 105 - 5 =
    // 100 pixels, and 50 of them give 0.5.
    Drag(2, 20, 52, 20, 5); // half the travel of 100 pixels
    EXPECT_NEAR(fader->getValue(), 0.5f, 1e-5);
    ASSERT_EQ(g_edits.size(), 2u);
    EXPECT_EQ(g_edits[0].opcode, audioMasterBeginEdit);
    EXPECT_EQ(g_edits[0].index, 7);
    EXPECT_EQ(g_edits[1].opcode, audioMasterEndEdit);
    EXPECT_EQ(editor->reports.size(), 5u); // one report a pixel step
    fader->notch = true;
    fader->notchValue = 0.5f;
    fader->setValue(0.5f);
    // 3 pixels would make 0.53, which is still close enough to be held at 0.5.
    Drag(50, 20, 53, 20, 1); // just above the notch: held at it
    EXPECT_FLOAT_EQ(fader->getValue(), 0.5f);
    // 100 pixels from 0.5 would reach 1.5; the value stops at 1.0 although the pointer leaves the
    // control.
    Drag(50, 20, 150, 20, 4);
    EXPECT_FLOAT_EQ(fader->getValue(), 1.0f);
}

TEST_F(Controls, SelectorAndEnvelope)
{
    // Five bands of 16 pixels: y 79 is band 4 and gives 1.0, y 40 is band 2 and gives 2 / 4 = 0.5.
    auto* sel = Add(new CKovaSelector(CRect(0, 0, 24, 80), editor, 8, nullptr, 5));
    Click(10, 79);
    EXPECT_FLOAT_EQ(sel->getValue(), 1.0f);
    Click(10, 0);
    EXPECT_FLOAT_EQ(sel->getValue(), 0.0f);
    Click(10, 40);
    EXPECT_FLOAT_EQ(sel->getValue(), 0.5f);

    // The control is 189 by 73 with its origin at (50, 50), so window point (60, 60) is its local
    // (10, 10). A width unit is 46.857 pixels, hence the 47 pixel drag to reach 1.
    auto* env = Add(new CKovaEnvelop(CRect(50, 50, 239, 123), editor, 169, kGreyCColor));
    // Attack handle P2 at (10, 10) with every stage 0; drag it right by one width unit.
    Drag(60, 60, 60 + 47, 60, 4);
    EXPECT_EQ(env->dragStage, 0);
    EXPECT_NEAR(env->attack, 1.0f, 0.01f);
    // A click off every handle drags nothing.
    Drag(200, 110, 220, 100, 2);
    EXPECT_EQ(env->dragStage, -1);
    char text[kKovaValueTextSize];
    // The formatter takes the stage to name from the control passed to it, so setting dragStage by
    // hand selects the text without a drag.
    env->dragStage = 2;
    FormatEnvelopeStage(text, 0.5f, env);
    EXPECT_STREQ(text, "Sustain: 0.50");
    env->dragStage = 0;
    FormatEnvelopeStage(text, 1.0f, env);
    EXPECT_STREQ(text, "Attack: 2000ms");
}

TEST_F(Controls, ClassNames)
{
    // These views are not added to the frame, so the loop has to forget them itself.
    CView* views[] = {new CKovaKnob(CRect(), editor, 0, nullptr, nullptr, kBlackCColor),
                      new CKovaFader(CRect(), editor, 0, nullptr, kBlackCColor),
                      new CKovaSwitch(CRect(), editor, 0, nullptr),
                      new CKovaPushButton(CRect(), editor, 0, nullptr),
                      new CKovaLabel(CRect(), editor, 0, nullptr),
                      new CKovaVu(CRect(), editor, 0, nullptr),
                      new CKovaSelector(CRect(), editor, 0, nullptr, 2),
                      new CKovaEnvelop(CRect(), editor, 0, kBlackCColor),
                      new CKovaSwitchMenu(CRect(), editor, 0, nullptr)};
    const char* names[] = {"CKovaKnob",  "CKovaFader",    "CKovaSwitch",  "CKovaPushButton", "CKovaLabel",
                           "CKovaVu",    "CKovaSelector", "CKovaEnvelop", "CKovaSwitchMenu"};
    for (size_t i = 0; i < std::size(views); ++i) {
        EXPECT_TRUE(views[i]->isTypeOf(names[i])) << names[i];
        EXPECT_TRUE(views[i]->isTypeOf("CControl")) << names[i];
        EXPECT_TRUE(views[i]->isTypeOf("CView")) << names[i];
        // Compares with the next class in the list, the last wrapping round to the first, so an
        // isTypeOf that said yes to any name would fail.
        EXPECT_FALSE(views[i]->isTypeOf(names[(i + 1) % std::size(views)])) << names[i];
        views[i]->forget();
    }
}

TEST_F(Controls, BitmapsPreferThePngResource)
{
    // The sizes tell which resource was loaded: the PNG is 6 wide with alpha, the bitmap 5 wide
    // without. 30003 comes out 6 wide, so the PNG won; 30099 loads nothing and has width 0.
    CBitmap png(30001), bmp(30002), both(30003), none(30099);
    EXPECT_EQ(png.getWidth(), 6);
    EXPECT_EQ(png.getHeight(), 4);
    EXPECT_TRUE(png.hasAlpha());
    EXPECT_EQ(bmp.getWidth(), 5);
    EXPECT_FALSE(bmp.hasAlpha());
    EXPECT_EQ(both.getWidth(), 6);
    EXPECT_TRUE(both.hasAlpha());
    EXPECT_FALSE(none.isLoaded());
    EXPECT_EQ(none.getWidth(), 0);
}

TEST_F(Controls, BitmapsDrawBlendedAndKeyed)
{
    frame->setBackgroundColor(kWhiteCColor);
    CBitmap* png = new CBitmap(30001); // blue at half alpha
    CBitmap* red = new CBitmap(30002); // all of it the red key
    auto* blended = Add(new CView(CRect(10, 10, 16, 14)));
    blended->setBackground(png);
    auto* keyed = Add(new CView(CRect(30, 10, 35, 13)));
    keyed->setBackground(red);
    // The same bitmap serves the next view without transparency, so the two pixels differ by this
    // flag alone: white shows through here, red stays there.
    keyed->setTransparency(true);
    auto* opaque = Add(new CView(CRect(50, 10, 55, 13)));
    opaque->setBackground(red);
    png->forget();
    red->forget();
    frame->drawAll();
    HDC dc = GetDC(FrameWindow());
    COLORREF b = GetPixel(dc, 12, 12), k = GetPixel(dc, 32, 11), o = GetPixel(dc, 52, 11);
    ReleaseDC(FrameWindow(), dc);
    // Half alpha over white: red is (0 + 255) / 2, about 128. Green at 191 means the picture holds
    // about 127 there. The tolerance of 3 allows for rounding in the blend.
    EXPECT_NEAR(GetRValue(b), 128, 3);
    EXPECT_NEAR(GetGValue(b), 191, 3);
    EXPECT_EQ(GetBValue(b), 255);
    EXPECT_EQ(k, RGB(255, 255, 255));
    EXPECT_EQ(o, RGB(255, 0, 0));
}

// Stands in for the user so that no real menu or dialog waits for input. The popup returns the
// answer set by the test; the other kinds are cancelled.
struct MenuAnswer : IUiAnswerer {
    int answer = 0;
    int OnMessageBox(HWND, const char*, const char*, UINT t) override { return UiCancelAnswer(t); }
    INT_PTR OnDialog(HINSTANCE, const char*, HWND, DLGPROC, LPARAM) override { return IDCANCEL; }
    int OnPopupMenu(HMENU, UINT, int, int, HWND) override { return answer; }
    bool OnFileDialog(OPENFILENAMEA*, bool) override { return false; }
};

TEST_F(Controls, OptionMenuAndTextEdit)
{
    MenuAnswer answerer;
    IUiAnswerer* old = UiSetAnswerer(&answerer);
    auto* menu = Add(new COptionMenu(CRect(0, 0, 60, 16), editor, 9));
    menu->addEntry("one");
    menu->addEntry("two");
    menu->addEntry("three");
    // Menu answers count from 1, so 2 selects entry index 1. An answer of 0 is a dismissed menu,
    // which must change nothing and report nothing.
    answerer.answer = 2;
    Click(10, 8);
    EXPECT_EQ(menu->getCurrent(), 1);
    ASSERT_EQ(editor->reports.size(), 1u);
    ASSERT_EQ(g_edits.size(), 2u);
    answerer.answer = 0;
    Click(10, 8);
    EXPECT_EQ(menu->getCurrent(), 1);
    EXPECT_EQ(editor->reports.size(), 1u);
    // The answerer is a local of this test, so the former one goes back before it dies.
    UiSetAnswerer(old);

    editor->reports.clear();
    auto* edit = Add(new CTextEdit(CRect(0, 50, 100, 67), editor, 10, "C4"));
    Click(20, 58);
    // The click opens a native edit field as child of the frame window. Return commits its text
    // with one report and removes the field, so the same lookup finds nothing at the end.
    HWND field = GetWindow(FrameWindow(), GW_CHILD);
    ASSERT_NE(field, nullptr);
    SetWindowTextA(field, "A#3");
    SendMessageA(field, WM_KEYDOWN, VK_RETURN, 0);
    Pump();
    EXPECT_STREQ(edit->getText(), "A#3");
    EXPECT_EQ(editor->reports.size(), 1u);
    EXPECT_EQ(GetWindow(FrameWindow(), GW_CHILD), nullptr);
}

} // namespace

namespace {
// Uses its own effect and container instead of the fixture, because the window has to vanish while
// the editor is still open.
TEST(Frame, HostDestroysItsWindowBeforeClosingTheEditor)
{
    AudioEffect fx2(Host, 1, 10);
    auto* e = new Editor(&fx2);
    HWND container = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE, 0, 0, 300, 200, Parent(), nullptr,
                                     GetModuleHandleA(nullptr), nullptr);
    ASSERT_TRUE(e->open(container));
    e->getFrame()->addView(new CKovaSwitch(CRect(0, 0, 32, 16), e, 1, nullptr));
    // Destroying the container takes the frame's child window with it; the frame object outlives
    // that and must report no window, so that idle and close still work.
    DestroyWindow(container);
    Pump();
    EXPECT_EQ(e->getFrame()->getSystemWindow(), nullptr);
    e->getFrame()->idle(); // nothing to draw into
    e->close();
    // The window class went with the last frame and comes back with the next one.
    ASSERT_TRUE(e->open(Parent()));
    EXPECT_NE(e->getFrame()->getSystemWindow(), nullptr);
    e->close();
}
} // namespace
