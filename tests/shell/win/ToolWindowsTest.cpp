// The tool windows under wine with the main window and its engine: the quick-start slides (chosen
// by the selector and the slide menu, the language flags, the second slide's song set-up applied
// once). Screenshots: tutorial-*.bmp in the test's folder.
#include <windows.h>

#include "common/win/UiSeam.h"
#include "host/controls/ArpeggiatorCtrl.h"
#include "host/controls/CreatorCtrl.h"
#include "host/controls/DisplayCtrls.h"
#include "host/controls/FaderCtrl.h"
#include "host/controls/ScrollbarCtrl.h"
#include "host/controls/SelectorCtrl.h"
#include "host/controls/SwitchCtrl.h"
#include "host/engine/Audio.h"
#include "host/engine/Globals.h"
#include "host/engine/HostCallback.h"
#include "host/engine/HostShell.h"
#include "host/engine/Plugin.h"
#include "host/model/Records.h"
#include "host/engine/win/GlobalsWin.h"
#include "host/engine/win/Settings.h"
#include "host/model/AddInstrument.h"
#include "host/model/Instrument.h"
#include "host/model/PluginTrust.h"
#include "host/shell/MainTimer.h"
#include "host/shell/win/Shell.h"
#include "tests/engine/win/WindowsPath.h"
#include "tests/shell/win/MainProgram.h"
#include "tests/shell/win/WindowTestHelpers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using shelltest::Dir;
using shelltest::Pump;

bool SaveClientBmp(HWND window, const std::string& path) { return shelltest::SaveWindowBmp(window, path, true); }

struct Answerer : IUiAnswerer {
    int menuChoice = 0;
    int menus = 0;
    std::vector<std::string> boxes;
    int OnMessageBox(HWND, const char* text, const char*, UINT) override
    {
        boxes.push_back(text ? text : "");
        return IDOK;
    }
    INT_PTR OnDialog(HINSTANCE, const char*, HWND, DLGPROC, LPARAM) override { return IDCANCEL; }
    int OnPopupMenu(HMENU, UINT, int, int, HWND) override
    {
        ++menus;
        return menuChoice;
    }
    // The file an open dialog answers with; empty: the dialog is cancelled.
    std::string openFile;
    bool OnFileDialog(OPENFILENAMEA* ofn, bool save) override
    {
        if (save || openFile.empty() || openFile.size() >= ofn->nMaxFile)
            return false;
        std::snprintf(ofn->lpstrFile, ofn->nMaxFile, "%s", openFile.c_str());
        return true;
    }
    std::string opened;
    int openAnswer = 1;
    int OnShellOpen(const char* target) override
    {
        opened = target;
        return openAnswer;
    }
};

// The main window and the tool windows, as the start-up makes them.
struct Program : shelltest::MainProgram<Answerer> {
    CWinControlTutorial* tutorial = nullptr;
    CWinControlArpeggiator* arpeggiator = nullptr;
    CWinControlBall* ball = nullptr;

    Program() : MainProgram({"KovaStudioToolTest", 1100, 700, true, {{"Settings", "French", 0}}})
    {
        HINSTANCE instance = Shell().instance;
        HWND t = CreateDialogParamA(instance, MAKEINTRESOURCEA(kIdTutorialDialog), window, ToolWindowDlgProc, 0);
        EXPECT_NE(t, nullptr);
        SetWindowPos(t, HWND_TOP, 40, 40, 640, 580, SWP_NOZORDER);
        tutorial = new CWinControlTutorial(t, 640, 580);
        Shell().winControlList.push_back(tutorial);
        HWND a = CreateDialogParamA(instance, MAKEINTRESOURCEA(kIdArpeggiatorDialog), window, ToolWindowDlgProc, 0);
        EXPECT_NE(a, nullptr);
        SetWindowPos(a, HWND_TOP, 700, 40, 270, 150, SWP_NOZORDER);
        arpeggiator = new CWinControlArpeggiator(a, 270, 150);
        Shell().winControlList.push_back(arpeggiator);
        HWND b = CreateDialogParamA(instance, MAKEINTRESOURCEA(kIdBallDialog), window, ToolWindowDlgProc, 0);
        EXPECT_NE(b, nullptr);
        SetMenu(b, LoadMenuA(instance, MAKEINTRESOURCEA(kIdBallMenu)));
        SetWindowPos(b, HWND_TOP, 300, 20, 445, 436, SWP_NOZORDER);
        ball = new CWinControlBall(b);
        Shell().winControlList.push_back(ball);
        SetToolWindows(nullptr, nullptr, arpeggiator, ball, tutorial);
        Pump(200);
    }
    ~Program()
    {
        Halt();
        SetToolWindows(nullptr, nullptr, nullptr, nullptr, nullptr);
        for (CInstrument* s : main->engine->instruments)
            main->StripRemoved(s);
    }
};

} // namespace

TEST(TutorialWindow, SlidesLanguagesAndTheSongSetUpAppliedOnce)
{
    Program p;
    CWinControlTutorial* t = p.tutorial;
    CAudio* audio = p.main->engine;
    p.Stop();
    ShellCommands(); // the Help command reaches the window through the command host
    t->Show();
    Pump(300);
    EXPECT_TRUE(IsWindowVisible(t->hwnd));
    EXPECT_EQ(t->shownBitmap, 359);
    EXPECT_STREQ(t->slideSelector->text, "Slide 1");
    EXPECT_GT(t->slideImage->picture.width, 0) << "slide bitmaps are in the resources";
    EXPECT_TRUE(SaveClientBmp(t->hwnd, Dir() + "tutorial-english.bmp"));

    // The selector's right arrow: slide 2 sets up the song and starts the stopped transport.
    SetTempoControl(100.0f);
    SetMasterLevelControl(60.0f);
    t->slideSelector->OnMouseDown(t->slideSelector->absX + t->slideSelector->width - 5, t->slideSelector->absY + 5, 0);
    t->slideSelector->OnMouseUp(0, 0, 0);
    EXPECT_EQ(t->slideValue, 1.0f);
    EXPECT_EQ(t->shownBitmap, 360);
    EXPECT_FLOAT_EQ(audio->tempo, 130.0f);
    EXPECT_FLOAT_EQ(audio->masterLevel, 127.0f);
    EXPECT_NE(audio->playing, 0.0f);

    // The user stops and changes the tempo; repaints show the slide without setting it up again.
    p.Stop();
    SetTempoControl(100.0f);
    InvalidateRect(t->hwnd, nullptr, FALSE);
    Pump(150);
    t->RedrawAll();
    EXPECT_FLOAT_EQ(audio->tempo, 100.0f);
    EXPECT_EQ(audio->playing, 0.0f);

    // The slide menu; then the flags switch the slide's language and back.
    p.answerer.menuChoice = 5;
    CWinControlTutorial::ShowSlideMenu(nullptr);
    EXPECT_EQ(p.answerer.menus, 1);
    EXPECT_EQ(t->slideValue, 4.0f);
    EXPECT_EQ(t->shownBitmap, 363);
    t->frenchButton->OnMouseDown(t->frenchButton->absX + 3, t->frenchButton->absY + 3, 0);
    t->frenchButton->OnMouseUp(t->frenchButton->absX + 3, t->frenchButton->absY + 3, 0);
    EXPECT_EQ(SettingsReadInt("Settings", "French", 0), 1);
    EXPECT_EQ(t->shownBitmap, 323);
    CWinControlTutorial::SetEnglish(nullptr);
    EXPECT_EQ(t->shownBitmap, 363);
    // A menu closed without a choice changes nothing; the selector stops at the first slide.
    p.answerer.menuChoice = 0;
    CWinControlTutorial::ShowSlideMenu(nullptr);
    EXPECT_EQ(t->slideValue, 4.0f);
    t->ChooseSlide(0);
    t->slideSelector->OnMouseDown(t->slideSelector->absX + 3, t->slideSelector->absY + 5, 0);
    EXPECT_EQ(t->slideValue, 0.0f);

    CWinControlTutorial::SetFrench(nullptr);
    t->RedrawAll();
    Pump(200);
    EXPECT_EQ(t->shownBitmap, 319);
    EXPECT_TRUE(SaveClientBmp(t->hwnd, Dir() + "tutorial-french.bmp"));
    // Photographs of the slides on the keys and on saving, in both languages.
    for (int french = 1; french >= 0; --french) {
        SettingsWriteInt("Settings", "French", french);
        for (int slide : {9, 19}) {
            t->ChooseSlide(slide);
            t->RedrawAll();
            Pump(100);
            EXPECT_EQ(t->shownBitmap, (french ? 319 : 359) + slide);
            EXPECT_TRUE(SaveClientBmp(t->hwnd, Dir() + "tutorial-" + (french ? "french" : "english") + "-slide-" +
                                                   std::to_string(slide + 1) + ".bmp"));
        }
    }
    SettingsWriteInt("Settings", "French", 0);
}

// The strip's ARP button opens the window on the strip; the panel shows its values, the HOLE
// control only in RANDOM mode; a change restarts the run.
TEST(ArpeggiatorWindow, OpensOnTheStripWithItsValues)
{
    Program p;
    CInstrument* strip = p.AddStrip(nullptr, "Bass");
    strip->arpMode = 0.0f;
    strip->arpTempo = 3.0f;
    strip->arpOn = 1.0f;
    ASSERT_TRUE(GetHostShell()->ShowArpeggiator(strip, true));
    Pump(200);
    CWinControlArpeggiator* w = p.arpeggiator;
    EXPECT_EQ(w->strip, strip);
    EXPECT_TRUE(IsWindowVisible(w->hwnd));
    char title[64] = "";
    GetWindowTextA(w->hwnd, title, sizeof title);
    EXPECT_STREQ(title, "Bass");
    EXPECT_EQ(w->onSwitch->value, &strip->arpOn);
    EXPECT_EQ(w->arpPanel->tempoMenu->value, &strip->arpTempo);
    EXPECT_FALSE(w->arpPanel->holeMenu->visible);
    EXPECT_STREQ(w->arpPanel->modeMenu->label, "MODE");

    // RANDOM chosen from the MODE menu.
    strip->arpCountdown = 99;
    p.answerer.menuChoice = 4;
    CLabelMenuCtrl* mode = w->arpPanel->modeMenu;
    mode->OnMouseDown(mode->absX + mode->width - 3, mode->absY + 3, 0);
    EXPECT_EQ(strip->arpMode, 3.0f);
    EXPECT_TRUE(w->arpPanel->holeMenu->visible);
    EXPECT_STREQ(w->arpPanel->modeMenu->label, "MODE / HOLE");
    EXPECT_EQ(strip->arpCountdown, 8);
    w->RedrawAll();
    Pump(200);
    EXPECT_TRUE(SaveClientBmp(w->hwnd, Dir() + "arpeggiator-window.bmp"));

    // Removing the strip lets go of it.
    p.main->StripRemoved(strip);
    EXPECT_EQ(w->strip, nullptr);
    CWinControlArpeggiator::Restart(nullptr);
}

// An instrument file read into a strip (no other change of the strip): the arpeggiator and ball
// windows open on it show what was read, the ball window the read balls.
TEST(ToolWindows, FollowAnInstrumentFileReadIntoTheirStrip)
{
    Program p;
    AllowPluginFolderOf(KOVA_SYNTH_DLL); // the file's plug-in loads without a question
    CInstrument* strip = p.AddStrip(KOVA_SYNTH_DLL, "Lead");
    ASSERT_TRUE(strip->plugin->loaded.load());
    // The strip's own instrument file with its arpeggiator mode set to RANDOM (the HOLE control shows).
    const std::string file = Dir() + "tool-windows-follow.ist";
    ASSERT_TRUE(strip->SaveFile(file.c_str(), true));
    {
        std::ifstream in(file, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        in.close();
        size_t at = text.find("ARPEG_MODE;");
        ASSERT_NE(at, std::string::npos);
        at += std::strlen("ARPEG_MODE;");
        text.replace(at, text.find(';', at) - at, "3.0000");
        std::ofstream(file, std::ios::binary) << text;
    }
    ASSERT_TRUE(GetHostShell()->ShowArpeggiator(strip, true));
    GetHostShell()->OpenBallWindow(strip);
    Pump(100);
    CWinControlArpeggiator* arp = p.arpeggiator;
    CWinControlBall* ball = p.ball;
    ASSERT_EQ(ball->strip, strip);
    EXPECT_FALSE(arp->arpPanel->holeMenu->visible);

    ASSERT_TRUE(strip->LoadFile(file.c_str()));
    Pump(100);
    EXPECT_EQ(strip->arpMode, 3.0f);
    EXPECT_TRUE(arp->arpPanel->holeMenu->visible);
    EXPECT_STREQ(arp->arpPanel->modeMenu->label, "MODE / HOLE");
    ASSERT_EQ(ball->strip, strip);
    ASSERT_NE(ball->Ball(), nullptr);
    EXPECT_EQ(ball->horizontalList, &ball->Ball()->horizontalParams);
    EXPECT_EQ(ball->verticalList, &ball->Ball()->verticalParams);
    EXPECT_TRUE(strip->plugin->loaded.load());
    DeleteFileA(file.c_str());
    SetPluginAllowedFolders({});
    CWinControlArpeggiator::Restart(nullptr);
}

// A parameter the synth reports from a thread of its own is handed to the GUI thread and learnt
// into the ball's list; its range set on the fader, the ball moved on the strip's pad moves it.
TEST(BallWindow, LearnsThroughTheQueueAndTheBallMovesTheParameter)
{
    Program p;
    CInstrument* strip = p.AddStrip(KOVA_SYNTH_DLL, "Lead");
    ASSERT_TRUE(strip->plugin->loaded.load());
    GetHostShell()->OpenBallWindow(strip);
    Pump(200);
    CWinControlBall* w = p.ball;
    ASSERT_EQ(w->strip, strip);
    EXPECT_TRUE(IsWindowVisible(w->hwnd));
    CBall* b = w->Ball();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(w->horizontalList, &b->horizontalParams);

    // Learn into the horizontal list: the report comes from another thread and waits in the queue.
    w->learnTarget = 0;
    const int index = 3;
    std::thread([&] { AudioMasterCallback(strip->plugin->effect, audioMasterAutomate, index, 0, nullptr, 0.5f); })
        .join();
    EXPECT_EQ(b->horizontalParams.size(), 0u);
    ServeHostCallbackQueue();
    ASSERT_EQ(b->horizontalParams.size(), 1u);
    CParamEvent* e = b->horizontalParams[0];
    EXPECT_EQ(e->index, index);
    EXPECT_EQ(e->target, CParamEvent::kTargetPlugin);
    EXPECT_NE(e->name[0], 0);
    Pump(100);
    EXPECT_TRUE(w->horizontalFaders[0]->visible);
    EXPECT_FALSE(w->horizontalFaders[1]->visible);
    EXPECT_STREQ(w->horizontalFaders[0]->caption, e->name);

    // The whole span on the fader; the learn ends with it.
    w->horizontalStarts[0] = 0.0f;
    w->horizontalRanges[0] = 1.0f;
    CWinControlBall::OnHorizontalRange(w->horizontalFaders[0]);
    EXPECT_EQ(w->learnTarget, -1);
    EXPECT_FLOAT_EQ(e->minimum, 0.0f);
    EXPECT_FLOAT_EQ(e->maximum, 128.0f);

    // A mix parameter on the vertical list from the menu; the window shows both.
    p.answerer.menuChoice = 3 + 21; // the first vertical mix entry
    w->ShowParameterMenu();
    ASSERT_EQ(b->verticalParams.size(), 1u);
    EXPECT_EQ(b->verticalParams[0]->target, CParamEvent::kTargetMix);
    EXPECT_NE(std::string(b->verticalParams[0]->name).find(" (MIX)"), std::string::npos);
    w->verticalRanges[0] = 0.5f;
    CWinControlBall::OnVerticalRange(w->verticalFaders[0]);
    w->Refresh();
    Pump(100);

    // The ball dragged on the strip's pad to the right edge and back to the middle.
    ASSERT_NE(strip->ballPad, nullptr);
    CCreatorCtrl* pad = strip->ballPad;
    strip->ballPad->Update(false, true);
    int left = 0, top = 0;
    pad->BallPlace(b->x, b->y, &left, &top);
    int x0 = left + pad->ballWidth / 2, y0 = top + pad->ballHeight / 2;
    pad->OnMouseDown(x0, y0, 0);
    ASSERT_EQ(pad->grabbed, 0);
    pad->OnMouseMove(pad->absX + pad->width + 50, y0);
    pad->OnMouseUp(pad->absX + pad->width + 50, y0, 0);
    float right = strip->plugin->effect->getParameter(strip->plugin->effect, index);
    EXPECT_GT(b->x, 100.0f);
    EXPECT_NEAR(right, b->x / 128.0f, 0.01f);
    pad->BallPlace(b->x, b->y, &left, &top);
    pad->OnMouseDown(left + pad->ballWidth / 2, top + pad->ballHeight / 2, 0);
    pad->OnMouseMove(pad->absX - 50, top + pad->ballHeight / 2);
    pad->OnMouseUp(pad->absX - 50, top + pad->ballHeight / 2, 0);
    EXPECT_LT(strip->plugin->effect->getParameter(strip->plugin->effect, index), right);

    // MIDI: channel 3 from the channel menu, controller 200 typed is stored as 127.
    p.answerer.menuChoice = 5;
    w->ShowMidiChannelMenu();
    EXPECT_EQ(b->midiChannel, 4);
    char text[64] = "";
    GetMenuStringA(GetMenu(w->hwnd), 33065, text, sizeof text, MF_BYCOMMAND);
    EXPECT_STREQ(text, "Midi Channel: 3");
    w->RedrawAll();
    Pump(200);
    EXPECT_TRUE(SaveClientBmp(w->hwnd, Dir() + "ball-window.bmp"));
    GetHostShell()->EndBallLearn();
}

// More assignments than the window has rows: the bar scrolls to the last one, whose range a drag
// on its fader then sets.
TEST(BallWindow, ScrollsToTheLastAssignmentAndDragsItsRange)
{
    Program p;
    CInstrument* strip = p.AddStrip(KOVA_SYNTH_DLL, "Lead");
    GetHostShell()->OpenBallWindow(strip);
    Pump(200);
    CWinControlBall* w = p.ball;
    CBall* b = w->Ball();
    ASSERT_NE(b, nullptr);
    // A window of a few rows.
    SetWindowPos(w->hwnd, nullptr, 0, 0, 520, 420, SWP_NOMOVE | SWP_NOZORDER);
    const int count = 20;
    CSwapList<CParamEvent>::Vector list;
    for (int i = 0; i < count; ++i) {
        CParamEvent* e = new CParamEvent;
        e->target = CParamEvent::kTargetPlugin;
        e->index = i;
        e->maximum = 0.0f; // no range yet: the ball moves nothing
        std::snprintf(e->name, sizeof e->name, "Assigned %d", i);
        list.push_back(e);
    }
    b->horizontalParams.Assign(list);
    w->Refresh();
    Pump(100);
    CScrollbarCtrl* bar = w->scrollbar;
    ASSERT_TRUE(bar->visible);
    const int rows = bar->visibleUnits; // the rows the window shows
    ASSERT_GE(rows, 1);
    ASSERT_LT(rows, count);

    // The wheel over the bar, one row a turn, as far as it goes.
    for (int i = 0; i < count; ++i)
        w->OnMouseWheelHook(bar->absX + 2, bar->absY + 2, (unsigned)MAKELONG(0, (WORD)(short)-120));
    Pump(100);
    EXPECT_EQ(bar->position, count - rows);
    CFaderCtrl* last = w->horizontalFaders[rows - 1];
    ASSERT_TRUE(last->visible);
    EXPECT_STREQ(last->caption, "Assigned 19");

    // A drag from the right end of its empty range opens the range of assignment 19 alone.
    int knobX = 0, knobY = 0, knobLength = 0;
    last->ThumbPlace(&knobX, &knobY, &knobLength);
    int pressX = knobX + knobLength - 1, pressY = knobY + last->thumbHeight / 2;
    ASSERT_EQ(last->ZoneAt(pressX), 2);
    last->OnMouseDown(pressX, pressY, 0);
    last->OnMouseMove(pressX + 60, pressY);
    last->OnMouseUp(pressX + 60, pressY, 0);
    const CParamEvent* e = b->horizontalParams[(size_t)count - 1];
    EXPECT_GT(e->maximum - e->minimum, 10.0f);
    for (int i = 0; i + 1 < count; ++i)
        EXPECT_EQ(b->horizontalParams[(size_t)i]->maximum, b->horizontalParams[(size_t)i]->minimum) << i;
    // The relayout after the drag keeps the rows where they were.
    w->Refresh();
    EXPECT_EQ(bar->position, count - rows);
    Pump(50);
    EXPECT_TRUE(SaveClientBmp(w->hwnd, Dir() + "ball-window-scrolled.bmp"));
}

// A user's path: Reset leaves the strip without a ball, choosing preset 1 stores that into preset 2
// and brings preset 1's four balls back, the ball window opens on the last one; choosing preset 2
// (under a range drag in the window) recalls no ball. The drag ends on the ball it began on, the
// window answers and shows none; preset 1 again shows its last ball with the dragged range. The
// window closed lets go of the ball.
TEST(BallWindow, FollowsAPresetRecallToNoBall)
{
    Program p;
    CInstrument* strip = p.AddStrip(KOVA_SYNTH_DLL, "Lead");
    ASSERT_TRUE(strip->plugin->loaded.load());
    std::vector<CBall*> four;
    for (int i = 0; i < 4; ++i)
        four.push_back(new CBall);
    CParamEvent* pan = new CParamEvent;
    pan->InitMixParam(1, false);
    pan->target = CParamEvent::kTargetMix;
    pan->index = 1;
    pan->minimum = 32.0f;
    pan->maximum = 96.0f;
    four.back()->horizontalParams.PushBack(pan);
    four.back()->midiChannel = 4;
    strip->balls.Assign(four);
    p.main->OnPresetMenu(1, -1); // preset 1: four balls
    p.main->OnPresetMenu(1, -1); // preset 2, selected
    ASSERT_EQ(p.main->presets.count, 2);
    strip->RunMenuCommand(CInstrument::kMenuReset, {}, {});
    ASSERT_TRUE(strip->balls.empty());
    p.main->presets.selected = 0.0f;
    p.main->OnPresetSelect();
    ASSERT_EQ(strip->balls.size(), 4u);
    ASSERT_TRUE(strip->presets[1]->balls.empty());

    GetHostShell()->OpenBallWindow(strip);
    CWinControlBall* w = p.ball;
    CWinControlBall::OnSelectBall(w->ballSwitches[3]);
    Pump(100);
    ASSERT_EQ(w->Ball(), strip->balls[3]);
    ASSERT_TRUE(w->horizontalFaders[0]->visible);

    // The range of ball 4's assignment dragged to the right through the window; the preset chosen
    // under the drag ends it, and preset 1 keeps the range where the drag left it.
    CFaderCtrl* row = w->horizontalFaders[0];
    int knobX = 0, knobY = 0, knobLength = 0;
    row->ThumbPlace(&knobX, &knobY, &knobLength);
    int pressX = knobX + knobLength / 2, pressY = knobY + row->thumbHeight / 2;
    ASSERT_EQ(row->ZoneAt(pressX), 1);
    w->OnButtonDown(pressX, pressY, 0);
    ASSERT_EQ(w->captureControl, row);
    w->OnMouseMove(pressX + 40, pressY);
    float dragged = strip->balls[3]->horizontalParams[0]->minimum;
    EXPECT_GT(dragged, 32.0f);

    p.main->presets.selected = 1.0f;
    p.main->OnPresetSelect();
    ASSERT_TRUE(strip->balls.empty());
    EXPECT_EQ(w->captureControl, nullptr);
    EXPECT_EQ(row->dragging, 0);
    w->OnMouseMove(pressX + 80, pressY);
    w->OnButtonUp(pressX + 80, pressY, 0);
    // The window answers its messages and shows no ball.
    DWORD_PTR answer = 0;
    EXPECT_NE(SendMessageTimeoutA(w->hwnd, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &answer), 0);
    w->RedrawAll();
    Pump(100);
    EXPECT_TRUE(IsWindowVisible(w->hwnd));
    EXPECT_EQ(w->strip, strip);
    EXPECT_EQ(w->Ball(), nullptr);
    EXPECT_EQ(w->horizontalList, nullptr);
    EXPECT_EQ(w->verticalList, nullptr);
    EXPECT_EQ(w->randomSelector->value, &w->idleRandom);
    for (int r = 0; r < 40; ++r)
        EXPECT_FALSE(w->horizontalFaders[r]->visible || w->verticalFaders[r]->visible) << r;
    char channel[64] = "";
    GetMenuStringA(GetMenu(w->hwnd), 33065, channel, sizeof channel, MF_BYCOMMAND);
    EXPECT_STREQ(channel, "Midi Channel: OFF");
    EXPECT_TRUE(SaveClientBmp(w->hwnd, Dir() + "ball-window-no-ball.bmp"));

    p.main->presets.selected = 0.0f;
    p.main->OnPresetSelect();
    Pump(100);
    ASSERT_EQ(strip->balls.size(), 4u);
    EXPECT_EQ(w->Ball(), strip->balls[3]);
    EXPECT_EQ(w->horizontalList, &strip->balls[3]->horizontalParams);
    EXPECT_TRUE(w->horizontalFaders[0]->visible);
    EXPECT_STREQ(w->horizontalFaders[0]->caption, strip->balls[3]->horizontalParams[0]->name);
    EXPECT_FALSE(w->horizontalFaders[1]->visible);
    EXPECT_FLOAT_EQ(strip->balls[3]->horizontalParams[0]->minimum, dragged);
    GetMenuStringA(GetMenu(w->hwnd), 33065, channel, sizeof channel, MF_BYCOMMAND);
    EXPECT_STREQ(channel, "Midi Channel: 3");

    // Closed, the window holds nothing of the balls, which the next recall frees.
    SendMessageA(w->hwnd, WM_CLOSE, 0, 0);
    Pump(50);
    EXPECT_FALSE(IsWindowVisible(w->hwnd));
    EXPECT_EQ(w->strip, nullptr);
    EXPECT_EQ(w->horizontalList, nullptr);
    EXPECT_EQ(w->verticalList, nullptr);
    EXPECT_EQ(w->randomSelector->value, &w->idleRandom);
}

// The strip's plug-in editor frame and the arpeggiator window, open while the strip replaces its
// data: the frame stays on the strip's live plug-in through a recall and a reset, the arpeggiator
// window shows the strip's values; once the strip is removed the frame is gone with its plug-in
// and the window points at nothing of the strip.
TEST(ToolWindows, EditorFrameAndArpeggiatorFollowTheStrip)
{
    Program p;
    CInstrument* strip = p.AddStrip(KOVA_SYNTH_DLL, "Lead");
    ASSERT_TRUE(strip->plugin->loaded.load());
    strip->arpMode = 1.0f;
    CPreset preset;
    strip->StorePreset(&preset);
    strip->arpMode = 3.0f;
    ASSERT_TRUE(GetHostShell()->ShowArpeggiator(strip, true));
    strip->editorWindowOn = 1.0f;
    CInstrument::OnEditorButton(strip->editorSwitch);
    HWND frame = (HWND)strip->plugin->editorWindow;
    ASSERT_NE(frame, nullptr);
    Pump(200);
    CWinControlArpeggiator* arp = p.arpeggiator;
    struct Step {
        const char* what;
        std::function<void()> change;
        float arpMode;
    } steps[] = {
        {"preset recall", [&] { strip->RecallPreset(&preset); }, 1.0f},
        {"strip reset", [&] { strip->RunMenuCommand(CInstrument::kMenuReset, {}, {}); }, 0.0f},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        Pump(100);
        EXPECT_EQ((HWND)strip->plugin->editorWindow, frame);
        EXPECT_TRUE(IsWindow(frame));
        SendMessageA(frame, WM_PAINT, 0, 0); // the frame finds its plug-in and draws its header
        EXPECT_EQ(arp->strip, strip);
        EXPECT_EQ(arp->onSwitch->value, &strip->arpOn);
        ASSERT_EQ(arp->arpPanel->modeMenu->value, &strip->arpMode);
        EXPECT_EQ(*arp->arpPanel->modeMenu->value, step.arpMode);
    }
    strip->RunMenuCommand(CInstrument::kMenuRemove, {}, {});
    Pump(100);
    EXPECT_FALSE(IsWindow(frame));
    EXPECT_EQ(arp->strip, nullptr);
    EXPECT_EQ(arp->onSwitch->value, nullptr);
    EXPECT_EQ(arp->arpPanel->modeMenu->value, nullptr);
    arp->RedrawAll();
}

// The strip's editor frame after EDIT: open and visible with the plug-in's editor in it, saved as
// bmp in the test's folder, then closed; caption gets the frame's title.
void ExpectEditorFrameShown(CInstrument* strip, const char* bmp, std::string& caption)
{
    HWND frame = (HWND)strip->plugin->editorWindow;
    ASSERT_NE(frame, nullptr) << "EDIT opened no frame";
    EXPECT_TRUE(IsWindowVisible(frame));
    EXPECT_EQ(strip->editorWindowOn, 1.0f);
    char text[300] = "";
    GetWindowTextA(frame, text, sizeof text);
    caption = text;
    HWND editor = GetWindow(GetDlgItem(frame, 1000), GW_CHILD);
    ASSERT_NE(editor, nullptr) << "no plug-in editor in the frame";
    EXPECT_TRUE(IsWindowVisible(editor));
    SaveClientBmp(frame, Dir() + bmp);
    SendMessageA(frame, WM_CLOSE, 0, 0);
    Pump(50);
}

// EDIT, close the frame, the strip menu's Load Instrument..., EDIT again: the frame opens again with
// the read plug-in's editor in it, drawn (screenshot editor-after-instrument-read.bmp).
TEST(ToolWindows, EditorFrameOpensAgainAfterAnInstrumentFileRead)
{
    Program p;
    // Chosen as the user chooses it, through the plug-in dialog: its folder may load from files.
    AllowPluginFolderOf(KOVA_SYNTH_DLL);
    CInstrument* strip = AddInstrumentFromPlugin(KOVA_SYNTH_DLL, "KovaSynthI");
    ASSERT_NE(strip, nullptr);
    ASSERT_TRUE(strip->plugin->loaded.load());
    const std::string file = Dir() + "editor-again.ist";
    ASSERT_TRUE(strip->SaveFile(file.c_str(), false));
    auto clickEdit = [&] {
        strip->editorWindowOn = strip->editorWindowOn == 0.0f ? 1.0f : 0.0f;
        CInstrument::OnEditorButton(strip->editorSwitch);
        Pump(200);
    };
    clickEdit();
    HWND first = (HWND)strip->plugin->editorWindow;
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(IsWindowVisible(first));
    SendMessageA(first, WM_CLOSE, 0, 0);
    Pump(100);
    EXPECT_FALSE(IsWindow(first));
    EXPECT_EQ(strip->editorWindowOn, 0.0f);

    p.answerer.openFile = file;
    strip->RunMenuCommand(CInstrument::kMenuLoadInstrument, {}, {});
    p.answerer.openFile.clear();
    Pump(100);
    ASSERT_TRUE(strip->plugin->loaded.load());
    EXPECT_STREQ(strip->filePath, file.c_str());

    clickEdit();
    std::string caption;
    ASSERT_NO_FATAL_FAILURE(ExpectEditorFrameShown(strip, "editor-after-instrument-read.bmp", caption));
    DeleteFileA(file.c_str());
    SetPluginAllowedFolders({});
}

// The strip menu's Load Instrument... of a file whose plug-in is an effect: one message, and the
// strip keeps its synth with its title, program, notes and file; EDIT opens the synth's editor
// (screenshot editor-after-refused-read.bmp).
TEST(ToolWindows, AnInstrumentFileNamingAnEffectLeavesTheStripItsSynth)
{
    Program p;
    const std::string reverb = winetest::WindowsPath(KOVA_REVERB_DLL);
    AllowPluginFolderOf(KOVA_SYNTH_DLL);
    AllowPluginFolderOf(reverb.c_str());
    CInstrument* strip = AddInstrumentFromPlugin(KOVA_SYNTH_DLL, "KovaSynthI");
    ASSERT_NE(strip, nullptr);
    ASSERT_TRUE(strip->plugin->loaded.load());
    strip->plugin->SetProgram(9);
    strip->patterns[0]->AddNote(0.0f, 2.0f, 57, 100);
    AEffect* synth = strip->plugin->effect;
    const std::string title = strip->title;
    const std::string program = strip->programSelector->text;
    const std::string file = Dir() + "names-an-effect.ist";
    std::ofstream(file, std::ios::binary) << "FILE;START;\r\nPLUGIN;" << reverb
                                          << ";\r\nTITLE;Verb;\r\nPLUGIN;END;\r\nFILE;END;\r\n";
    p.answerer.boxes.clear();
    p.answerer.openFile = file;
    strip->RunMenuCommand(CInstrument::kMenuLoadInstrument, {}, {});
    p.answerer.openFile.clear();
    Pump(100);
    ASSERT_EQ(p.answerer.boxes.size(), 1u);
    EXPECT_EQ(p.answerer.boxes[0], "This plugin is not a synth category !");
    EXPECT_EQ(strip->plugin->effect, synth);
    EXPECT_TRUE(strip->plugin->loaded.load());
    EXPECT_STREQ(strip->plugin->product, "KOVA synth I");
    EXPECT_EQ(strip->plugin->Dispatch(effGetProgram, 0, 0, nullptr, 0.0f), 9);
    EXPECT_EQ(strip->title, title);
    EXPECT_EQ(strip->titleButton->valueText, title);
    EXPECT_EQ(strip->programSelector->text, program);
    EXPECT_EQ(strip->patterns[0]->notes.size(), 1u);
    EXPECT_STRNE(strip->filePath, file.c_str()) << "a later Save must not write over the file";

    strip->editorWindowOn = 1.0f;
    CInstrument::OnEditorButton(strip->editorSwitch);
    Pump(200);
    std::string caption;
    ASSERT_NO_FATAL_FAILURE(ExpectEditorFrameShown(strip, "editor-after-refused-read.bmp", caption));
    EXPECT_EQ(caption.find("KOVA synth I"), 0u) << caption;
    DeleteFileA(file.c_str());
    SetPluginAllowedFolders({});
}

// Help > the user manuals: the command table opens the guide of the base folder through the seam.
TEST(UserGuides, OpenFromTheHelpMenu)
{
    Program p;
    std::string saved = Shell().folders.base;
    Shell().folders.base = KOVA_GUIDE_DIR;
    struct {
        int command;
        const char* file;
    } cases[] = {{33017, "UserGuideEnglish.pdf"}, {33059, "UserGuideFrench.pdf"}};
    for (auto c : cases) {
        p.answerer.opened.clear();
        p.answerer.boxes.clear();
        p.answerer.openAnswer = 1;
        SendMessageA(p.window, WM_COMMAND, (WPARAM)c.command, 0);
        EXPECT_EQ(p.answerer.opened, std::string(KOVA_GUIDE_DIR) + c.file);
        EXPECT_NE(GetFileAttributesA(p.answerer.opened.c_str()), INVALID_FILE_ATTRIBUTES) << p.answerer.opened;
        EXPECT_TRUE(p.answerer.boxes.empty()) << "an opened manual needs no word";
        // No program for PDF files: the user is told so, with the file's place.
        p.answerer.openAnswer = 0;
        SendMessageA(p.window, WM_COMMAND, (WPARAM)c.command, 0);
        ASSERT_EQ(p.answerer.boxes.size(), 1u);
        const std::string& box = p.answerer.boxes[0];
        EXPECT_NE(box.find("PDF"), std::string::npos) << box;
        EXPECT_NE(box.find(std::string(KOVA_GUIDE_DIR) + c.file), std::string::npos) << box;
    }
    p.answerer.openAnswer = 1;
    Shell().folders.base = saved;
}
