// The strip as a control of a window under wine: its children with their skins, the layout that
// every move ends with, and a screenshot (strip-screenshot.bmp in the test's folder).
#include "tests/controls/win/TestWindow.h"

#include <gtest/gtest.h>

#include "host/controls/FaderCtrl.h"
#include "host/controls/KnobCtrl.h"
#include "host/controls/ScrollbarCtrl.h"
#include "host/controls/SwitchCtrl.h"
#include "host/controls/SwitchFaderCtrl.h"
#include "common/BoundedText.h"
#include "host/engine/Audio.h"
#include "host/engine/Plugin.h"
#include "host/model/Instrument.h"

TEST(StripWindow, ChildrenLayoutAndScreenshot)
{
    CAudio audio;
    SetAudio(&audio);
    {
        CTestWindow w(1300, 250, "KovaStudio strip");
        CInstrument* wide = w.Add(new CInstrument(w.hwnd, nullptr, w.backDC, 0));
        CInstrument* narrow = w.Add(new CInstrument(w.hwnd, nullptr, w.backDC, 0));
        wide->SetPos(0, 0);
        wide->width = 1300;
        wide->height = 120;
        narrow->SetPos(0, 125);
        narrow->width = 900;
        narrow->height = 120;
        narrow->keyboardOn = 1.0f;
        narrow->level = 40.0f;
        narrow->pan = -0.6f;
        narrow->mute = 1.0f;
        wide->sendOn[1] = 1.0f;
        wide->sendLevel[1] = 90.0f;
        wide->eqOn = 1.0f;
        w.Layout();
        w.Layout(); // the relative places set by one move take effect at the next

        // The mixer group ends five pixels inside the strip.
        for (CInstrument* s : {wide, narrow}) {
            EXPECT_EQ(s->levelFader->absX + s->levelFader->width, s->absX + s->width - 5);
            EXPECT_EQ(s->muteSwitch->absX, s->levelFader->absX + 56);
            EXPECT_EQ(s->soloSwitch->absX, s->levelFader->absX + 110);
            EXPECT_EQ(s->panKnob->absX, s->levelFader->absX - 50);
            EXPECT_EQ(s->levelFader->absY, s->absY + 50);
            EXPECT_TRUE(s->titleButton->visible);
            EXPECT_EQ(s->titleButton->width, 205);
            EXPECT_LT(s->crossfadeASwitch->absY, 0);
        }
        // Effect slots on the wide strip only: sends left of the pan knob, inserts right of EQ ON.
        EXPECT_TRUE(wide->sendSlots[3]->visible);
        EXPECT_EQ(wide->sendSlots[2]->absX, wide->panKnob->absX - 70);
        EXPECT_EQ(wide->sendSlots[2]->absY, wide->absY + 5 + 54);
        EXPECT_EQ(wide->insertSlots[1]->absX, wide->eqOnSwitch->absX + 84 + 65);
        EXPECT_TRUE(wide->sendSlots[0]->empty);
        EXPECT_FALSE(narrow->sendSlots[0]->visible);
        EXPECT_FALSE(narrow->eqOnSwitch->visible);
        // The arpeggiator button only with the keyboard.
        EXPECT_FALSE(wide->arpeggiatorSwitch->visible);
        EXPECT_TRUE(narrow->arpeggiatorSwitch->visible);
        // The keyboard's strip hides the synchro switch and shows the scroll bar.
        EXPECT_TRUE(wide->synchroSwitch->visible);
        EXPECT_FALSE(narrow->synchroSwitch->visible);
        EXPECT_TRUE(narrow->keyboardScroll->visible);
        EXPECT_FALSE(wide->keyboardScroll->visible);
        // The top row.
        EXPECT_EQ(wide->menuSwitch->absX, 5);
        EXPECT_EQ(wide->pianoRollSwitch->absX, 57);
        EXPECT_EQ(wide->loadButton->absX, 250);
        // Strip background and its top edge line.
        EXPECT_EQ(w.Pixel(700, 60), (COLORREF)0x303030);
        EXPECT_EQ(w.Pixel(700, 0), (COLORREF)0x505050);

        CopyText(wide->title, "KovaSynthI");
        w.RedrawAll();
        ASSERT_TRUE(w.SaveBmp("strip-screenshot.bmp"));

        // Everything but the menu button goes with DeleteChildren, and leaves the list.
        wide->DeleteChildren();
        ASSERT_EQ(wide->children.size(), 1u);
        EXPECT_EQ(wide->children[0], wide->menuSwitch);
        EXPECT_EQ(wide->levelFader, nullptr);
        wide->width = 0; // nothing more to paint
        w.RedrawAll();
    }
    SetAudio(nullptr);
}
