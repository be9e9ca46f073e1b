// The controls in a real window under wine: scripted mouse and key messages drive them, the
// tests check the bound values and the callbacks, and pixel probes check the skin frames.
#include "TestWindow.h"

#include "host/controls/ControlPlatform.h"
#include "host/controls/FaderCtrl.h"
#include "host/controls/InfoCtrl.h"
#include "host/controls/KnobCtrl.h"
#include "host/controls/ScrollbarCtrl.h"
#include "host/controls/SwitchCtrl.h"
#include "host/controls/SwitchFaderCtrl.h"
#include "host/controls/win/ValueEntryDlg.h"

#include "common/win/UiSeam.h"
#include "host/engine/win/Settings.h"
#include "host/engine/win/TextWin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Count is assigned to onChange as a plain function and gets nothing but the control, so it
// reports through these two globals. SetUp clears both, which lets each test count from zero.
int g_changes = 0;
CControl* g_lastChanged = nullptr;
void Count(CControl* c)
{
    ++g_changes;
    g_lastChanged = c;
}

// Answers the value-entry dialog by running it for real (modeless), typing the answer and
// pressing OK or Cancel; answers message boxes with OK.
struct Answers : IUiAnswerer {
    // The text typed into the edit field of the next dialogs. It stays in force until a test
    // assigns another.
    std::string answer;
    bool ok = true;
    int dialogs = 0;
    // What the last dialog showed before the answer was typed, and the text and caption of the
    // last message box. A new dialog or box overwrites them, so a test that wants to detect a
    // fresh box clears message first.
    std::string seenTitle, seenText, message, caption;
    int OnMessageBox(HWND, const char* text, const char* cap, UINT) override
    {
        // Building a std::string from a null pointer is undefined, so a null text or caption is
        // kept as an empty string.
        message = text ? text : "";
        caption = cap ? cap : "";
        return IDOK;
    }
    INT_PTR OnDialog(HINSTANCE instance, const char* name, HWND parent, DLGPROC proc, LPARAM param) override
    {
        ++dialogs;
        // CreateDialogParamA sends WM_INITDIALOG before it returns, so the title and the initial
        // edit text can be read straight after it without pumping messages.
        HWND dialog = CreateDialogParamA(instance, name, parent, proc, param);
        // -1 is also what DialogBoxParamA returns when it fails to create the dialog. A dialog
        // that could not be created is not counted as Cancel, though dialogs has already gone up.
        if (!dialog)
            return -1;
        char text[600];
        GetWindowTextA(dialog, text, sizeof(text));
        seenTitle = text;
        GetDlgItemTextA(dialog, kValueEntryEdit, text, sizeof(text));
        seenText = text;
        SetDlgItemTextA(dialog, kValueEntryEdit, answer.c_str());
        // SendMessageA returns after the dialog procedure has handled the button, so the entered
        // text has been processed before the window is destroyed below.
        SendMessageA(dialog, WM_COMMAND, ok ? IDOK : IDCANCEL, 0);
        DestroyWindow(dialog);
        // The result follows the scripted button, not anything the dialog procedure passed on,
        // because no modal loop runs here to collect it.
        return ok ? IDOK : IDCANCEL;
    }
    // Zero is what TrackPopupMenu gives when no item is chosen, and false below likewise reports
    // no file picked. Neither opens a window that would block the run.
    int OnPopupMenu(HMENU, UINT, int, int, HWND) override { return 0; }
    bool OnFileDialog(OPENFILENAMEA*, bool) override { return false; }
};

struct ControlsWindow : ::testing::Test {
    void SetUp() override
    {
        // The answerer is global, so the former one is kept and put back in TearDown. Otherwise
        // the global would still point at this fixture's member after the fixture is gone.
        previous = UiSetAnswerer(&answers);
        // The settings outlive a test, and some tests write language choices into them. Deleting
        // the key here and in TearDown makes each test start from the defaults, whatever ran
        // before.
        DeleteSettingsKey("Settings");
        GetControlHooks() = ControlHooks();
        g_changes = 0;
        g_lastChanged = nullptr;
    }
    void TearDown() override
    {
        UiSetAnswerer(previous);
        DeleteSettingsKey("Settings");
        // The hover help test stores its own panel in the hooks. Resetting them keeps that pointer
        // from reaching the next test.
        GetControlHooks() = ControlHooks();
    }
    // The skin's pixel at (x, y) of frame f (frames side by side, frameWidth wide).
    static COLORREF SkinPixel(int id, int frameWidth, int f, int x, int y)
    {
        // With size 0 by 0 and no LR_DEFAULTSIZE the bitmap loads at its real size, and
        // LR_CREATEDIBSECTION keeps its own colours instead of converting them to the display's.
        HBITMAP bitmap = (HBITMAP)LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(id), IMAGE_BITMAP, 0,
                                             0, LR_CREATEDIBSECTION);
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, bitmap);
        // Frame 2 of a 52-pixel switch probed at x 7 reads column 2 * 52 + 7 = 111 of the strip.
        COLORREF c = GetPixel(dc, f * frameWidth + x, y);
        // A bitmap must not be deleted while it is selected into a DC, so the old object goes back
        // in first.
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(bitmap);
        return c;
    }
    Answers answers;
    IUiAnswerer* previous = nullptr;
};

TEST_F(ControlsWindow, FaderFollowsADragAndItsThumbShowsWhereTheValueIs)
{
    CTestWindow w(300, 100);
    float level = 0.0f;
    auto* f = w.Add(new CFaderCtrl(w.hwnd, nullptr, w.backDC, 20, 20, 160, 31, &level, 132, "LEVEL",
                                   DT_CENTER, 0x808080));
    f->maxValue = 127.0f;
    f->onChange = Count;
    w.Layout();
    // An assertion, because the track length and every probe below are worked out from a 12-pixel
    // thumb.
    ASSERT_EQ(f->thumbWidth, 12);
    // The thumb's mark sits at x 20 + 6 while the value is 0, the thumb below the caption line (y 14).
    COLORREF mark = SkinPixel(132, 12, 0, 6, 7);
    EXPECT_EQ(w.Pixel(26, 20 + 14 + 7), mark);
    w.DragTo(25, 35, 25 + 74, 35);
    // The track is 160 - 12 = 148 pixels, so 74 pixels are half of it, and half of 127 is 63.5.
    EXPECT_NEAR(level, 63.5f, 1e-3);
    // A drag may report more than once on its way, so just a lower bound is checked.
    EXPECT_GE(g_changes, 1);
    EXPECT_EQ(g_lastChanged, f);
    EXPECT_EQ(w.captureControl, nullptr);
    // The thumb moved: track 148 * 0.5 = 74 pixels on.
    EXPECT_EQ(w.Pixel(20 + 74 + 6, 20 + 14 + 7), mark);
    // The old place must have been repainted. Without this check a thumb drawn twice would pass.
    EXPECT_NE(w.Pixel(26, 20 + 14 + 7), mark);
    // Moves after the release change nothing; a move without capture does not drag.
    w.MoveTo(200, 35);
    EXPECT_NEAR(level, 63.5f, 1e-3);
}

TEST_F(ControlsWindow, FaderValueEntryByRightClickClampsAndIgnoresText)
{
    CTestWindow w(300, 100);
    float tempo = 120.0f;
    auto* f = w.Add(new CFaderCtrl(w.hwnd, nullptr, w.backDC, 20, 20, 200, 31, &tempo, 219, "TEMPO",
                                   DT_CENTER, 0x808080));
    f->minValue = 10.0f;
    f->maxValue = 240.0f;
    f->entryTitle = "TEMPO";
    // The dialog opens with this text, not with a freshly formatted value. Nothing here updates
    // it, so the last dialog still shows 120.0 although tempo is 96.5 by then.
    std::snprintf(f->valueText, sizeof(f->valueText), "%.1f", tempo);
    f->onChange = Count;
    w.Layout();
    // The cases run in order on one value, so a rejected entry expects the result of the case
    // before it. 300 is clamped to 240, while 1e40, which is beyond the range of a float, is
    // ignored and not clamped. 55 is refused because Cancel is pressed.
    struct Case {
        const char* text;
        bool ok;
        float expected;
    } cases[] = {{"300", true, 240.0f}, {"abc", true, 240.0f}, {"96.5", true, 96.5f},
                 {"55", false, 96.5f},  {"", true, 96.5f},     {"1e40", true, 96.5f}};
    for (const Case& c : cases) {
        answers.answer = c.text;
        answers.ok = c.ok;
        // The last argument selects the right button. Left out, as in the other tests, the click
        // is a left one.
        w.Click(60, 30, 1);
        EXPECT_EQ(tempo, c.expected) << c.text;
    }
    // Cancelled and rejected entries open the dialog too, so all six cases count here.
    EXPECT_EQ(answers.dialogs, 6);
    EXPECT_EQ(answers.seenTitle, "TEMPO");
    EXPECT_EQ(answers.seenText, "120.0");
    EXPECT_EQ(f->pressed, 0); // a special click is no press
    EXPECT_EQ(g_changes, 2);  // only the two accepted numbers ran the callback
}

TEST_F(ControlsWindow, KnobTurnsDragsAndTakesEnteredValuesOnDoubleClick)
{
    CTestWindow w(200, 120);
    float pan = 0.0f;
    auto* k = w.Add(new CKnobCtrl(w.hwnd, nullptr, w.backDC, 30, 20, 0, 0, &pan, 201, "PAN", 0x808080));
    k->minValue = -1.0f;
    k->entryTitle = "PAN";
    k->onChange = Count;
    w.Layout();
    // The knob is created with size 0 by 0 and ends up 40 by 54. The centre (50, 47) used below
    // follows from that: 30 + 20 and 20 + 27.
    ASSERT_EQ(k->width, 40);
    ASSERT_EQ(k->height, 54);
    // Vertical drag from the centre: 32 pixels up is a quarter of the span.
    w.DragTo(50, 47, 50, 47 - 32);
    // The span from -1 to 1 is 2, and a quarter of it is 0.5. A full turn by vertical drag would
    // thus take 128 pixels.
    EXPECT_NEAR(pan, 0.5f, 1e-4);
    // Rotary drag from above the centre, 45 degrees clockwise.
    pan = 0.0f;
    // The start is 20 pixels straight above the centre, and the end is 14 right of and 14 above
    // it, which makes the 45 degrees. The final 1 makes it a right-button drag, which turns the
    // knob by angle instead of by height.
    w.DragTo(50, 27, 64, 33, 1);
    // 60/360 is one sixth of the span, the share that 45 degrees have in a sweep of 270. That
    // gives about 0.333, and the wide tolerance allows for whole-pixel mouse positions.
    EXPECT_NEAR(pan, 2.0f * (60.0f / 360.0f), 0.02f);
    // At the maximum the indicator points down-right: black at radius 11.
    pan = 1.0f;
    // The value was written behind the control's back, so nothing has repainted the knob yet.
    w.RedrawAll();
    int cx = 30 + 20, cy = 20 + 27;
    EXPECT_EQ(w.Pixel(cx + 7, cy + 7), RGB(0, 0, 0));
    // The mirrored point must not be black, which shows that the dark pixel belongs to the
    // indicator and not to a symmetric part of the skin.
    EXPECT_NE(w.Pixel(cx - 7, cy + 7), RGB(0, 0, 0));
    // Double click: value entry, then the knob's own double click.
    answers.answer = "-0.25";
    w.DoubleClick(50, 47);
    // -0.25 has an exact float representation, so plain equality holds here.
    EXPECT_EQ(pan, -0.25f);
    EXPECT_EQ(answers.seenTitle, "PAN");
}

TEST_F(ControlsWindow, SwitchShowsTheFrameOfItsStateAndHover)
{
    CTestWindow w(200, 80);
    float mute = 0.0f;
    auto* s = w.Add(new CSwitchCtrl(w.hwnd, nullptr, w.backDC, 10, 10, 52, 22, &mute, 293, "", 0xffffff));
    s->onChange = Count;
    w.Layout();
    // The LED at (7, 10) tells the frames apart.
    COLORREF frames[4];
    for (int f = 0; f < 4; ++f)
        frames[f] = SkinPixel(293, 52, f, 7, 10);
    // If the off and on frames had the same colour at the LED, the probes below would prove
    // nothing.
    ASSERT_NE(frames[0], frames[2]);
    EXPECT_EQ(w.Pixel(17, 20), frames[0]);
    w.MoveTo(30, 20); // hover
    // The frame index is the state times two, plus one while hovered: 0 off, 1 off hovered, 2 on,
    // 3 on hovered.
    EXPECT_EQ(w.Pixel(17, 20), frames[1]);
    w.Click(30, 20);
    EXPECT_EQ(mute, 1.0f);
    EXPECT_EQ(g_changes, 1);
    w.MoveTo(31, 20);
    EXPECT_EQ(w.Pixel(17, 20), frames[3]);
    w.MoveTo(150, 70); // leave
    EXPECT_EQ(w.Pixel(17, 20), frames[2]);
    // Pixel reads the back buffer, ScreenPixel the window itself. Both are checked, so a leave
    // that repaints the buffer without copying it to the screen would fail.
    EXPECT_EQ(w.ScreenPixel(17, 20), frames[2]);
    // The forced state changes the picture alone. The value is still 1 while frame 0 shows, which
    // is why the next click brings it to 0.
    s->forcedState = 0;
    w.RedrawAll();
    EXPECT_EQ(w.Pixel(17, 20), frames[0]);
    w.Click(30, 20);
    EXPECT_EQ(mute, 0.0f);
    // A right click without menu, callback or entry is an ordinary press too.
    w.Click(30, 20, 1);
    EXPECT_EQ(mute, 1.0f);
    // Keys reach it without effect on the value.
    w.Key(VK_SPACE);
    EXPECT_EQ(mute, 1.0f);
    // Hidden, its blit paints its background colour over it on screen.
    s->bgColour = RGB(0x10, 0x20, 0x30);
    s->SetVisible(false);
    s->Blit();
    EXPECT_EQ(w.ScreenPixel(17, 20), RGB(0x10, 0x20, 0x30));
    w.Click(30, 20);
    EXPECT_EQ(mute, 1.0f); // and takes no input
}

TEST_F(ControlsWindow, ScrollbarWithEverythingVisibleShowsPlainBackground)
{
    CTestWindow w(300, 60);
    auto* bar = w.Add(new CScrollbarCtrl(w.hwnd, nullptr, w.backDC, 10, 20, 200, 18, 1, 2));
    bar->active = 1;
    bar->onChange = Count;
    w.Layout();
    // The visible part is as large as the whole, so there is nowhere to scroll.
    bar->SetRange(100, 100);
    w.RedrawAll();
    // One probe near each end, where the arrows would be, and one in the middle of the bar.
    for (int x : {15, 100, 205})
        EXPECT_EQ(w.Pixel(x, 29), RGB(0x30, 0x30, 0x30)) << x;
    w.Click(205, 29);
    w.Wheel(120);
    EXPECT_EQ(bar->position, 0);
    EXPECT_EQ(g_changes, 2); // the press and the wheel still run
}

TEST_F(ControlsWindow, EffectSlotTogglesDragsItsAmountAndHintsWhenEmpty)
{
    CTestWindow w(200, 120);
    float on = 0.0f, amount = 0.0f;
    auto* slot = w.Add(new CSwitchFaderCtrl(w.hwnd, nullptr, w.backDC, 10, 80, 64, 22, &on, 389, "Reverb",
                                            0x808080, &amount));
    slot->maxValue = 127.0f;
    slot->onChange = Count;
    w.Layout();
    w.Click(10 + 55, 90);
    EXPECT_EQ(on, 1.0f);
    // Moving up 64 pixels adds half of the range, 63.5 of 127. The same gesture must not toggle
    // the switch, which the check of on below confirms.
    w.DragTo(20, 90, 20, 90 - 64);
    EXPECT_NEAR(amount, 63.5f, 1e-3);
    EXPECT_EQ(on, 1.0f);
    EXPECT_GE(g_changes, 2);
    // The frame follows the switch: on shows frame 1 at the LED.
    EXPECT_EQ(w.Pixel(10 + 64 - 13, 90), SkinPixel(389, 64, 1, 64 - 13, 10));

    slot->empty = 1;
    w.RedrawAll();
    // The empty look wins over the switch state: on is still 1, yet frame 2 is shown.
    EXPECT_EQ(w.Pixel(10 + 64 - 13, 90), SkinPixel(389, 64, 2, 64 - 13, 10));
    w.Click(65, 90);
    EXPECT_EQ(answers.message, ""); // the hint's settings default to 0
    struct Case {
        int english, french;
        const char* start;
    } cases[] = {{1, 0, "You can select"}, {0, 1, "Vous pouvez"}};
    // Both settings are written in each round, so the language of the first round is switched off
    // again for the second.
    for (const Case& c : cases) {
        SettingsWriteInt("Settings", "DisplayInfoMessagesEnglish", c.english);
        SettingsWriteInt("Settings", "DisplayInfoMessagesFrench", c.french);
        answers.message.clear();
        w.Click(65, 90);
        // rfind with position 0 can match at the very start alone, so this is a prefix test.
        EXPECT_EQ(answers.message.rfind(c.start, 0), 0u) << answers.message;
        EXPECT_EQ(answers.caption, "KOVA STUDIO");
    }
    // An empty slot answers clicks with the hint, or with nothing, and leaves the switch value as
    // it was.
    EXPECT_EQ(on, 1.0f);
}

TEST_F(ControlsWindow, ScrollbarScrollsByArrowTrackThumbAndWheel)
{
    CTestWindow w(500, 80);
    float first = 0.0f;
    auto* bar = w.Add(new CScrollbarCtrl(w.hwnd, nullptr, w.backDC, 10, 30, 460, 18, 1, 2));
    bar->value = &first;
    bar->onChange = Count;
    bar->active = 1;
    w.Layout();
    // The track is the length 460 less 20 pixels for each arrow. The thumb takes the visible share
    // of it: 420 * 100 / 1000 = 42.
    bar->SetRange(1000, 100); // 420-pixel track, 42-pixel thumb
    bar->SetPos(0);
    w.RedrawAll();
    // 200 pixels into the track is well past the thumb, which covers the first 42 at position 0.
    // The thumb probe below is taken at its middle, 21.
    COLORREF track = w.Pixel(10 + 20 + 200, 39);
    EXPECT_EQ(track, RGB(0x20, 0x20, 0x20));
    COLORREF thumb = w.Pixel(10 + 20 + 21, 39);
    EXPECT_NE(thumb, track);

    w.Click(10 + 460 - 5, 39); // second arrow
    EXPECT_EQ(bar->position, 1);
    w.Click(10 + 5, 39); // first arrow
    EXPECT_EQ(bar->position, 0);
    w.DoubleClick(10 + 460 - 5, 39); // the press and the double click each move a unit
    EXPECT_EQ(bar->position, 2);
    // Two clicks on the first arrow undo the double click, so the page step starts from 0 and
    // lands on exactly 100.
    w.Click(10 + 5, 39);
    w.Click(10 + 5, 39);
    w.Click(10 + 300, 39); // track: a page
    EXPECT_EQ(bar->position, 100);
    EXPECT_EQ(first, 100.0f);
    // Drag the thumb 84 pixels: 200 units.
    int x0 = 10 + 20 + (int)bar->thumbPos + 20;
    // 84 of 420 track pixels stand for 84 * 1000 / 420 = 200 units, added to the 100 from before.
    w.DragTo(x0, 39, x0 + 84, 39);
    EXPECT_EQ(bar->position, 300);
    // The thumb is drawn where the position says.
    w.RedrawAll();
    // Position 300 puts the thumb at 300 * 420 / 1000 = 126 pixels, and 21 more reach its middle.
    // The start of the track must be bare again.
    EXPECT_EQ(w.Pixel(10 + 20 + 126 + 21, 39), thumb);
    EXPECT_EQ(w.Pixel(10 + 20 + 10, 39), track);
    // The wheel: the window passes the last move point; forward for a positive delta.
    w.MoveTo(200, 39);
    w.Wheel(120);
    EXPECT_EQ(bar->position, 301);
    w.Wheel(-120);
    w.Wheel(-120);
    EXPECT_EQ(bar->position, 299);
    EXPECT_EQ(g_lastChanged, bar);
}

TEST_F(ControlsWindow, HoverHelpComesInTheLanguageTheSettingsChoose)
{
    CTestWindow w(420, 120);
    float pan = 0.0f;
    auto* panel = w.Add(new CInfoCtrl(w.hwnd, nullptr, w.backDC, 5, 70, 410, 32, 11, 400));
    auto* k = w.Add(new CKnobCtrl(w.hwnd, nullptr, w.backDC, 10, 5, 0, 0, &pan, 201, "PAN", 0x808080));
    k->helpId = 141;
    GetControlHooks().mainInfoPanel = panel;
    w.Layout();
    // Counts the pixels inside the panel that differ from its fill colour. The region stays clear
    // of the outline, so zero means that no text is drawn.
    auto textPixels = [&] {
        int n = 0;
        for (int y = 73; y < 100; ++y)
            for (int x = 8; x < 400; ++x)
                n += w.Pixel(x, y) != RGB(0x38, 0x38, 0x38);
        return n;
    };
    EXPECT_EQ(textPixels(), 0);
    // The pair of -1 leaves both settings unwritten, and the help then comes in English.
    struct Case {
        int english, french;
        const char* start;
    } cases[] = {{1, 0, "PAN - Drag"}, {0, 1, "PAN - Glissez"}, {-1, -1, "PAN - Drag"}};
    for (const Case& c : cases) {
        DeleteSettingsKey("Settings");
        if (c.english >= 0) {
            SettingsWriteInt("Settings", "DisplayInfoMessagesEnglish", c.english);
            SettingsWriteInt("Settings", "DisplayInfoMessagesFrench", c.french);
        }
        // The panel keeps its last text, so it is emptied before the move. The single id found
        // afterwards can then come from this hover alone.
        panel->Clear(0);
        w.RedrawAll();
        w.MoveTo(30, 30);
        ASSERT_EQ(panel->stringIds.size(), 1u);
        char text[200];
        // The panel holds an id, not the words, so the same string is loaded here under the
        // current settings to see which language they select.
        LoadLocalizedString(text, 141);
        EXPECT_EQ(std::string(text).rfind(c.start, 0), 0u) << text;
        EXPECT_GT(textPixels(), 50);
        w.MoveTo(300, 110); // off the knob: the main panel keeps its text
        EXPECT_EQ(panel->stringIds.size(), 1u);
    }
    // Both settings 0: no help, the move still reaches the knob.
    SettingsWriteInt("Settings", "DisplayInfoMessagesEnglish", 0);
    SettingsWriteInt("Settings", "DisplayInfoMessagesFrench", 0);
    panel->Clear(0);
    // The loop left the mouse off the knob, so this is a new entry that would have brought the
    // help with either setting on.
    w.MoveTo(31, 30);
    EXPECT_TRUE(panel->stringIds.empty());
    EXPECT_EQ(w.hoverControl, k);
}

TEST_F(ControlsWindow, InfoPanelLaysOutColumnsAndSideText)
{
    CTestWindow w(420, 60);
    auto* panel = w.Add(new CInfoCtrl(w.hwnd, nullptr, w.backDC, 0, 0, 400, 32, 11, 400));
    w.Layout();
    panel->Clear(0);
    panel->AddLine("first");
    panel->AddLine("second");
    panel->AddLine("third");
    panel->SetSideText("CPU: 1.5%");
    // Adding lines and side text is followed by one Refresh, which draws them together before the
    // pixels are read.
    panel->Refresh();
    // The outline and the fill.
    EXPECT_EQ(w.Pixel(0, 0), RGB(0x40, 0x40, 0x40));
    EXPECT_EQ(w.Pixel(200, 30), RGB(0x38, 0x38, 0x38));
    auto inkIn = [&](int x0, int x1) {
        int n = 0;
        for (int y = 2; y < 28; ++y)
            for (int x = x0; x < x1; ++x)
                n += w.Pixel(x, y) != RGB(0x38, 0x38, 0x38);
        return n;
    };
    // Text area 394 - 80 = 314 wide: columns of 96 pixels, 8 apart; the side text at the right.
    EXPECT_GT(inkIn(2, 98), 0);
    EXPECT_GT(inkIn(106, 202), 0);
    EXPECT_GT(inkIn(210, 306), 0);
    EXPECT_GT(inkIn(320, 398), 0);
}

TEST_F(ControlsWindow, InfoPanelWrapsOneLineButNeverSeveralAndPrefersLinesToIds)
{
    CTestWindow w(320, 80);
    auto* panel = w.Add(new CInfoCtrl(w.hwnd, nullptr, w.backDC, 0, 0, 300, 60, 11, 400));
    w.Layout();
    // Counts drawn pixels between two rows across the panel. Rows 2 to 14 hold the first text
    // line, and rows from 16 on hold whatever wrapped.
    auto inkRows = [&](int y0, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = 2; x < 296; ++x)
                n += w.Pixel(x, y) != RGB(0x38, 0x38, 0x38);
        return n;
    };
    const char* longLine =
        "A long help text that cannot fit on one line of this panel, so it wraps onto more";
    panel->Clear(0);
    panel->AddLine(longLine);
    panel->Refresh();
    EXPECT_GT(inkRows(2, 15), 0);
    EXPECT_GT(inkRows(16, 30), 0); // the second row holds the rest
    panel->Clear(0);
    panel->AddLine(longLine);
    panel->AddLine(longLine);
    // The hover help test shows that id 141 has text, so the empty rows below mean that it was
    // left out, not that it was blank.
    panel->AddStringId(141);
    panel->Refresh();
    EXPECT_GT(inkRows(2, 15), 0);
    EXPECT_EQ(inkRows(16, 56), 0); // columns never wrap, and the id is not drawn below
    panel->Clear(0);
    panel->Refresh();
    EXPECT_EQ(inkRows(2, 56), 0); // empty: background and frame only
}

// Writes controls-screenshot.bmp (in the test's folder): every control of the library in
// several states.
TEST_F(ControlsWindow, ScreenshotOfEveryControl)
{
    CTestWindow w(720, 330, "KovaStudio controls");
    static float v[40];
    for (float& f : v)
        f = 0.0f;
    // The value text is passed in ready-made, since the control shows valueText as given and does
    // not derive it from the value.
    auto fader = [&](int x, int y, int wd, int h, float* value, int id, const char* caption, float max,
                     const char* text) {
        auto* f = w.Add(new CFaderCtrl(w.hwnd, nullptr, w.backDC, x, y, wd, h, value, (std::uint16_t)id,
                                       caption, DT_CENTER, 0x808080));
        f->maxValue = max;
        f->grooveColour = 0x181818;
        std::snprintf(f->valueText, sizeof(f->valueText), "%s", text);
        return f;
    };
    v[0] = 100;
    fader(10, 10, 160, 31, &v[0], 132, "LEVEL", 127, "-1.9 dB");
    v[1] = 120;
    auto* tempo = fader(180, 10, 200, 31, &v[1], 219, "TEMPO", 240, "120.0");
    // The helper sets just the maximum, so the lower end of the tempo range is set on the returned
    // control.
    tempo->minValue = 10;
    v[2] = 127;
    fader(390, 12, 200, 27, &v[2], 132, "MASTER LEVEL", 127, "0.0 dB");
    v[3] = 63;
    fader(390, 44, 200, 27, &v[3], 356, "CROSSFADE A-B", 127, "");
    v[4] = 0.4f;
    fader(180, 44, 180, 31, &v[4], 276, nullptr, 1, "");

    auto knob = [&](int x, int y, float* value, int id, const char* caption, float min, const char* text) {
        auto* k = w.Add(new CKnobCtrl(w.hwnd, nullptr, w.backDC, x, y, 0, 0, value, (std::uint16_t)id,
                                      caption, 0x808080));
        k->minValue = min;
        std::snprintf(k->valueText, sizeof(k->valueText), "%s", text);
        return k;
    };
    v[5] = -0.5f;
    knob(10, 50, &v[5], 201, "PAN", -1, "-0.50");
    v[6] = 0.8f;
    knob(60, 50, &v[6], 354, "PHONES", 0, "0.80");
    v[7] = 0.0f;
    knob(110, 50, &v[7], 201, "PAN", -1, "0.00");

    struct Sw {
        int id, w, h;
        const char* caption;
        float value;
        bool hover;
    } switches[] = {
        {293, 52, 22, "", 0, false}, {293, 52, 22, "", 1, false}, {294, 52, 22, "", 1, true},
        {305, 52, 22, "", 0, false}, {250, 52, 22, "", 1, false}, {249, 52, 22, "", 0, true},
        {247, 52, 22, "", 1, false}, {385, 32, 22, "", 1, false}, {358, 57, 22, "", 0, false},
        {246, 40, 22, "", 1, false}, {357, 25, 22, "", 1, false}, {355, 25, 22, "", 0, false},
    };
    int x = 10, slot = 8;
    for (const Sw& s : switches) {
        v[slot] = s.value;
        auto* c = w.Add(new CSwitchCtrl(w.hwnd, nullptr, w.backDC, x, 115, s.w, s.h, &v[slot],
                                        (std::uint16_t)s.id, s.caption, 0xffffff));
        if (s.hover)
            c->forcedState = s.value > 0 ? 1 : 0;
        x += s.w + 4;
        ++slot;
    }
    x = 10;
    struct Sw2 {
        int id, w, h;
        const char* caption;
        float value;
    } row2[] = {{202, 40, 40, "", 1},     {202, 40, 40, "", 0},          {203, 40, 22, "", 0},
                {348, 40, 22, "", 1},     {245, 40, 22, "", 1},          {140, 105, 22, "002:03:01", 0},
                {312, 80, 22, "3:04", 0}, {228, 80, 22, "SONG MODE", 1}, {296, 85, 27, "", 0},
                {386, 85, 27, "", 0}};
    for (const Sw2& s : row2) {
        v[slot] = s.value;
        auto* c = w.Add(new CSwitchCtrl(w.hwnd, nullptr, w.backDC, x, 150, s.w, s.h, &v[slot],
                                        (std::uint16_t)s.id, s.caption, 0xffffff));
        // These two show counter-like captions such as 002:03:01, so they get a larger font and
        // white text in the off state as well.
        if (s.id == 140 || s.id == 312) {
            c->SetFont(s.id == 140 ? 18 : 16, 400);
            c->offTextColour = 0xffffff;
        }
        if (s.id == 228)
            c->offTextColour = 0xc0c0c0;
        x += s.w + 4;
        ++slot;
    }
    // Effect slots: on with an amount, off, empty; a send slot.
    static float amounts[4] = {96, 40, 0, 127};
    const char* names[4] = {"Reverb", "Flanger", "", "Delay"};
    for (int i = 0; i < 4; ++i) {
        v[slot] = i == 1 ? 0.0f : 1.0f;
        auto* e =
            w.Add(new CSwitchFaderCtrl(w.hwnd, nullptr, w.backDC, 10 + i * 70, 200, 64, i == 3 ? 26 : 22,
                                       &v[slot], i == 3 ? 388 : 389, names[i], 0xc0c0c0, &amounts[i]));
        e->maxValue = 127;
        e->empty = i == 2;
        ++slot;
    }
    // Pattern modes (one frame at the left, caption to the right) and the ball keys.
    const char* modes[3] = {"LOOP", "CHAIN", "RAND"};
    for (int i = 0; i < 3; ++i) {
        v[slot] = i == 1 ? 1.0f : 0.0f;
        auto* m =
            w.Add(new CSwitchCtrl(w.hwnd, nullptr, w.backDC, 300 + i * 50, 200, 45, 26, &v[slot],
                                  (std::uint16_t)(i == 0 ? 269 : (i == 1 ? 290 : 289)), modes[i], 0xffffff));
        m->frameAlign = 0;
        ++slot;
    }
    for (int i = 0; i < 4; ++i) {
        v[slot] = i == 0 ? 1.0f : 0.0f;
        w.Add(new CSwitchCtrl(w.hwnd, nullptr, w.backDC, 460 + i * 54, 200, 52, 25, &v[slot],
                              (std::uint16_t)(298 + i), "", 0xffffff));
        ++slot;
    }
    // The argument after the size picks the direction: 1 for this wide bar, 0 for the tall one
    // below.
    auto* h = w.Add(new CScrollbarCtrl(w.hwnd, nullptr, w.backDC, 10, 240, 460, 18, 1, 2));
    h->active = 1;
    auto* vbar = w.Add(new CScrollbarCtrl(w.hwnd, nullptr, w.backDC, 690, 10, 18, 180, 0, 2));
    vbar->active = 1;
    auto* info = w.Add(new CInfoCtrl(w.hwnd, nullptr, w.backDC, 10, 270, 700, 32, 11, 400));
    info->AddLine("Level: drag the fader, right click to type a value");
    info->AddLine("Pan: -0.50");
    info->SetSideText("CPU: 3.20%");
    w.Layout();
    h->SetRange(1500, 460);
    h->SetPos(214);
    vbar->SetRange(20, 6);
    vbar->SetPos(4);
    w.RedrawAll();
    // Hovered looks on top of the redraw.
    h->Paint(CScrollbarCtrl::kHighlighted, 1, 2);
    ASSERT_TRUE(w.SaveBmp("controls-screenshot.bmp"));
    // Opening the file again shows that it really exists and can be read, beyond the result
    // SaveBmp returned.
    FILE* f = std::fopen("controls-screenshot.bmp", "rb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    // The variable gives the seconds to keep the window open for a look. Unset, or not a number,
    // which atoi turns into 0, the test ends without waiting.
    if (const char* hold = std::getenv("KOVA_CONTROLS_HOLD")) {
        DWORD end = GetTickCount() + (DWORD)std::atoi(hold) * 1000;
        while (GetTickCount() < end) {
            MSG msg;
            // Messages are still dispatched while waiting, so the window goes on repainting. The
            // short sleep keeps the loop from using a whole processor core.
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageA(&msg);
            Sleep(20);
        }
    }
}

} // namespace
