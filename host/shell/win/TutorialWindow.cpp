// The quick-start window: slide selector, language flags and the slide.
#include "host/shell/win/Shell.h"
#include "common/win/UiSeam.h"
#include "host/controls/DisplayCtrls.h"
#include "host/controls/SelectorCtrl.h"
#include "host/controls/SwitchCtrl.h"
#include "host/engine/Audio.h"
#include "host/engine/Globals.h"
#include "common/BoundedText.h"
#include "host/controls/ControlPlatform.h"
#include "host/engine/win/Settings.h"
#include "host/engine/win/TextWin.h"
#include "host/shell/Tutorial.h"
#include <cstdio>

namespace {

// The control callbacks are static and receive only a control, so they find their window here. It
// can be null, and each caller checks.
CWinControlTutorial* Tutorial() { return GetWinControlTutorial(); }

} // namespace

// The selector and the flag switches are given the addresses of this object's value fields, so
// they read and write slideValue, frenchValue and englishValue directly.
CWinControlTutorial::CWinControlTutorial(HWND window, int w, int h) : CWinControl(window, w, h)
{
    backgroundColour = 0x202020;
    slideSelector = new CSelectorCtrl(hwnd, this, backDC, 220, 5, 200, 22, &slideValue, 275);
    slideSelector->maxValue = (float)tutorial::kSlideCount;
    slideSelector->textColour = 0xC8C8C8;
    slideSelector->onStep = &CWinControlTutorial::OnSlideStep;
    slideSelector->onMiddle = &CWinControlTutorial::ShowSlideMenu;
    children.push_back(slideSelector);
    slideImage = new CImageCtrl(hwnd, this, backDC, 0, 30, 620, 520);
    children.push_back(slideImage);
    frenchButton = new CSwitchCtrl(hwnd, this, backDC, 500, 9, 20, 14, &frenchValue, 345, "", 0xFFFFFF);
    frenchButton->onChange = &CWinControlTutorial::SetFrench;
    children.push_back(frenchButton);
    englishButton = new CSwitchCtrl(hwnd, this, backDC, 520, 9, 20, 14, &englishValue, 346, "", 0xFFFFFF);
    englishButton->onChange = &CWinControlTutorial::SetEnglish;
    children.push_back(englishButton);
    // The flags work as a pair, exactly one of them at 1. The fields are set directly, without
    // SetLanguage, so opening the window writes no setting.
    bool french = French();
    frenchValue = french ? 1.0f : 0.0f;
    englishValue = french ? 0.0f : 1.0f;
}

bool CWinControlTutorial::French() const { return Shell().settings.ReadInt("Settings", "French", 0) == 1; }

void CWinControlTutorial::ShowSlide()
{
    // The index counts from 0 and the label from 1, so index 0 reads "Slide 1".
    int n = tutorial::SlideIndex(slideValue);
    FormatText(slideSelector->text, sizeof slideSelector->text, "Slide %i", n + 1);
    slideSelector->Redraw(true);
    int id = tutorial::SlideBitmap(n, French());
    // The bitmap depends on both slide and language. It is replaced only when its number differs
    // from the one shown, so repeated calls don't load it again.
    if (id != shownBitmap) {
        shownBitmap = id;
        slideImage->SetBitmap((std::uint16_t)id);
    }
}

// Shows the slide first, then applies its action. Without an audio engine, or for a slide that
// sets no song, only the picture changes. The playing state is passed in so the action can take
// account of a song already running.
void CWinControlTutorial::ChooseSlide(int slide)
{
    slideValue = (float)tutorial::SlideIndex((float)slide);
    ShowSlide();
    CAudio* audio = GetAudio();
    tutorial::SlideAction a = tutorial::ActionForSlide((int)slideValue, audio && audio->playing != 0.0f);
    if (!a.setSong || !audio)
        return;
    SetTempoControl(a.tempo);
    SetMasterLevelControl(a.masterLevel);
    if (a.startPlayback) {
        audio->playing = 1.0f;
        CWinControlMain::OnPlay(nullptr);
    }
}

// The setting must be written before ShowSlide, which picks the bitmap through French() and so
// reads it back. Both values are set outright, so clicking the flag already lit leaves it lit.
void CWinControlTutorial::SetLanguage(bool french)
{
    Shell().settings.WriteInt("Settings", "French", french ? 1 : 0);
    frenchValue = french ? 1.0f : 0.0f;
    englishValue = french ? 0.0f : 1.0f;
    frenchButton->DrawAndBlit();
    englishButton->DrawAndBlit();
    ShowSlide();
}

void CWinControlTutorial::Show()
{
    ShowWindow(hwnd, SW_SHOW);
    RECT r;
    if (GetWindowRect(hwnd, &r))
        SaveWindowRect(hwnd, "Tutorial", "Windows", r);
    Refresh();
    // Choosing the current slide again also repeats its action, so showing the window can set
    // tempo and level and start playback.
    ChooseSlide((int)slideValue);
}

void CWinControlTutorial::OnPaintHook(HDC, const RECT&)
{
    // Showing only: the slide's action ran when the slide was chosen.
    int n = tutorial::SlideIndex(slideValue);
    FormatText(slideSelector->text, sizeof slideSelector->text, "Slide %i", n + 1);
    int id = tutorial::SlideBitmap(n, French());
    if (id != shownBitmap) {
        shownBitmap = id;
        // The picture is swapped in place, the old one freed before the new one is loaded into the
        // same object. shownBitmap is shared with ShowSlide, so whichever runs first does the
        // loading.
        SkinFree(slideImage->picture);
        SkinLoad(slideImage->picture, (std::uint16_t)id);
    }
}

// The selector has already changed slideValue through its pointer; this only makes the new value
// take effect.
void CWinControlTutorial::OnSlideStep(CControl*)
{
    if (CWinControlTutorial* t = Tutorial())
        t->ChooseSlide((int)t->slideValue);
}

void CWinControlTutorial::ShowSlideMenu(CControl*)
{
    CWinControlTutorial* t = Tutorial();
    if (!t)
        return;
    HMENU menu = CreatePopupMenu();
    if (!menu)
        return;
    // Item numbers start at 1 because a menu tracked with TPM_RETURNCMD gives 0 when nothing is
    // chosen. Picking "Slide 3" returns 3 and chooses index 2.
    for (int i = 1; i <= tutorial::kSlideCount; ++i) {
        char item[24];
        FormatText(item, sizeof item, "Slide %i", i);
        AppendMenuA(menu, MF_STRING | (i - 1 == (int)t->slideValue ? MF_CHECKED : 0), (UINT_PTR)i, item);
    }
    int chosen = UiTrackPopupMenuAtCursor(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, t->hwnd);
    DestroyMenu(menu);
    if (chosen >= 1 && chosen <= tutorial::kSlideCount)
        t->ChooseSlide(chosen - 1);
}

void CWinControlTutorial::SetFrench(CControl*)
{
    if (CWinControlTutorial* t = Tutorial())
        t->SetLanguage(true);
}

void CWinControlTutorial::SetEnglish(CControl*)
{
    if (CWinControlTutorial* t = Tutorial())
        t->SetLanguage(false);
}
