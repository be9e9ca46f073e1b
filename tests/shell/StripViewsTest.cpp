// Every view that holds a strip's replaceable data (the ball window on its last ball, the piano
// roll's note editor under a drag and its event editor under a pencil stroke, the arpeggiator
// window) against every way the strip replaces that data or goes: afterwards each view shows what
// the strip holds then, or nothing, and reads nothing the strip let go of (AddressSanitizer).
// Natively; the program's real windows are tested under wine (tests/shell/win/ToolWindowsTest.cpp).
#ifndef _WIN32
#include "../model/DocumentFixture.h"
#include "../model/DraggingEditor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>

#include "host/controls/ArpeggiatorCtrl.h"
#include "host/controls/EventCtrl.h"
#include "host/controls/NoteEditor.h"
#include "host/controls/SwitchCtrl.h"
#include "host/controls/null/EventCtrlNull.h"
#include "host/controls/null/NullPlatform.h"
#include "host/engine/Audio.h"
#include "host/engine/Plugin.h"
#include "host/model/Documents.h"
#include "host/model/Presets.h"
#include "host/model/Project.h"
#include "host/shell/ArpeggiatorWindow.h"
#include "host/shell/BallWindow.h"
#include "host/shell/MainLayout.h"

using namespace docfix;

namespace {

constexpr const char* kSynth = "C:\\fake\\synth.dll";

// The ball window's binding as the window holds it; the window's redraw is counted.
struct BallView : CBallBinding {
    int rebound = 0;
    void Rebound() override { ++rebound; }
    void EndGestureOn(CInstrument*) override {}
    ~BallView() = default;
};

// The arpeggiator window's binding with its two controls.
struct ArpView : CArpeggiatorBinding {
    CSwitchCtrl on{nullptr, nullptr, nullptr, 175, 5, 64, 22, nullptr, 353, "ON", 0xFFFFFF};
    CArpeggiatorCtrl panel{nullptr, nullptr, nullptr, 5, 30, 250, 80, 0x303030};
    int rebound = 0;
    ArpView()
    {
        onSwitch = &on;
        arpPanel = &panel;
    }
    void Rebound() override { ++rebound; }
    ~ArpView() = default;
};

// A pencil stroke of the event editor at step t and fraction f (the editor is 404 x 197 at 0, 0).
int EventX(float t) { return 10 + (int)(t * 24.0f); }
int EventY(float f) { return 35 + (int)((1.0f - f) * 160.0f); }

void Free(CInstrument* s)
{
    if (s->plugin)
        FreeStrip(s);
    else
        delete s; // removed from the song
}

bool Holds(const std::vector<CParamEvent*>& list, const CParamEvent* p)
{
    return std::find(list.begin(), list.end(), p) != list.end();
}

class StripViews : public ::testing::Test {
  public:
    void SetUp() override
    {
        ResetNullPlatform();
        GetEventNullPlatform() = EventNullPlatform();
        SetHostGuiThread();
        SetAudio(&audio);
        audio.CreateMasterParams();
        dir = std::filesystem::temp_directory_path() / ("kova-views-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
    }
    void TearDown() override
    {
        std::vector<CInstrument*> left;
        left.swap(audio.instruments);
        for (CInstrument* s : left)
            Free(s);
        FreeAllRetired();
        SetAudio(nullptr);
        std::filesystem::remove_all(dir);
    }
    // A strip playing the fake synth with n balls; the last one moves Pan.
    CInstrument* AddStrip(size_t balls)
    {
        CInstrument* s = new CInstrument(0);
        audio.instruments.push_back(s);
        CopyText(s->plugin->path, kSynth);
        EXPECT_TRUE(s->plugin->Load(s->plugin->path, kPluginKindInstrument));
        SetBalls(s, balls);
        s->patterns[0]->AddNote(2.0f, 1.0f, 60, 100);
        return s;
    }
    static void SetBalls(CInstrument* s, size_t n)
    {
        std::vector<CBall*> list;
        for (size_t i = 0; i < n; ++i)
            list.push_back(new CBall);
        if (n)
            list.back()->horizontalParams.PushBack(Assignment(CParamEvent::kTargetMix, 1, 0.0f, 127.0f, 64.0f));
        s->balls.Assign(list);
    }
    std::string File(const char* name) const { return (dir / name).string(); }

    QuietShell shell;
    FakeLibraries libs;
    CAudio audio;
    std::filesystem::path dir;
};

TEST_F(StripViews, EveryViewFollowsEveryReplacementOfTheStripsData)
{
    struct Row {
        const char* what;
        size_t ballsBefore;   // the strip's balls when the views open (the ball window on the last)
        size_t presetBalls;   // the balls of the preset a recall brings
        std::function<void(StripViews&, CInstrument*, CPreset*)> change;
        bool stripGoes;       // the song lets go of the strip
    } rows[] = {
        {"preset recall to fewer balls", 4, 2, [](StripViews&, CInstrument* s, CPreset* p) { s->RecallPreset(p); }, false},
        {"preset recall to more balls", 2, 4, [](StripViews&, CInstrument* s, CPreset* p) { s->RecallPreset(p); }, false},
        {"preset recall to no ball", 4, 0, [](StripViews&, CInstrument* s, CPreset* p) { s->RecallPreset(p); }, false},
        {"strip reset", 4, 0,
         [](StripViews&, CInstrument* s, CPreset*) { s->RunMenuCommand(CInstrument::kMenuReset, {}, {}); }, false},
        {"instrument file read", 1, 0,
         [](StripViews& t, CInstrument* s, CPreset*) { ASSERT_TRUE(s->LoadFile(t.File("strip.ist").c_str())); }, false},
        {"pattern file read", 4, 0,
         [](StripViews& t, CInstrument* s, CPreset*) {
             ASSERT_TRUE(s->LoadPatternFileIntoStrip(t.File("strip.ptn").c_str()));
         },
         false},
        {"plug-in chosen again", 4, 0,
         [](StripViews&, CInstrument* s, CPreset*) { ASSERT_TRUE(s->SelectStripPlugin(kSynth)); }, false},
        {"strip removed", 4, 0,
         [](StripViews&, CInstrument* s, CPreset*) { s->RunMenuCommand(CInstrument::kMenuRemove, {}, {}); }, true},
        {"song opened", 4, 0,
         [](StripViews& t, CInstrument*, CPreset*) {
             ClearSongEngine(t.audio, true, nullptr);
             FILE* f = std::fopen(t.File("song.prg").c_str(), "rb");
             ASSERT_TRUE(f);
             EXPECT_TRUE(ReadProject(f));
             std::fclose(f);
         },
         true},
        {"File New", 4, 0, [](StripViews& t, CInstrument*, CPreset*) { ClearSongEngine(t.audio, true, nullptr); }, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        CInstrument* s = AddStrip(row.presetBalls);
        s->arpMode = 2.0f;
        CPreset preset;
        s->StorePreset(&preset);
        SetBalls(s, row.ballsBefore);
        // Documents the rows read: the strip with four balls, its patterns, a song of it.
        {
            ASSERT_TRUE(s->SaveFile(File("strip.ist").c_str(), false));
            ASSERT_TRUE(SaveStripPatternFile(s, File("strip.ptn").c_str()));
            FILE* f = std::fopen(File("song.prg").c_str(), "wb");
            ASSERT_TRUE(f);
            EXPECT_TRUE(WriteProject(f));
            std::fclose(f);
        }
        s->mixParams[1]->patternEvents[0].PushBack(new CEventPoint(0.0f, 0.25f));
        // An automated plug-in parameter: the event editor draws it behind the edited one.
        CParamEvent* automated = new CParamEvent;
        automated->index = 2;
        automated->patternEvents[0].PushBack(new CEventPoint(1.0f, 0.5f));
        s->plugin->params.PushBack(automated);

        BallView ball;
        ball.selectedBall = (int32_t)row.ballsBefore - 1;
        ball.BindStrip(s);
        ASSERT_EQ(ball.Ball(), s->balls.back());
        ballwindow::ShownRow shown[ballwindow::kRows];
        ASSERT_EQ(ballwindow::ShownRows(ball.horizontalList, 0, shown), 1);

        DraggingEditor notes(s);
        ASSERT_TRUE(notes.ed.GestureActive());

        CEventCtrl events(nullptr, nullptr, nullptr, 0, 0, 404, 197);
        events.patternMode = 1;
        s->eventEditorMixParam = 1;
        events.SetInstrument(s);
        events.OnMouseDown(EventX(2), EventY(0.0f), 0);
        events.OnMouseMove(EventX(3), EventY(0.5f));
        ASSERT_TRUE(events.GestureActive());

        ArpView arp;
        arp.BindStrip(s);
        ASSERT_EQ(arp.on.value, &s->arpOn);

        int ballRebound = ball.rebound, arpRebound = arp.rebound;
        std::vector<CInstrument*> before = audio.instruments;
        row.change(*this, s, &preset);
        // What the program keeps of the strips it removed is freed here (and what a render block
        // might still read): no view may read any of it after.
        for (CInstrument* b : before)
            if (std::find(audio.instruments.begin(), audio.instruments.end(), b) == audio.instruments.end())
                Free(b);
        FreeAllRetired();

        // The ball window: the selected ball of the strip, or none; never the ball it had.
        EXPECT_GT(ball.rebound, ballRebound);
        CBall* live = row.stripGoes ? nullptr : ball.Ball();
        EXPECT_EQ(ball.strip, row.stripGoes ? nullptr : s);
        EXPECT_EQ(ball.horizontalList, live ? &live->horizontalParams : nullptr);
        EXPECT_EQ(ball.verticalList, live ? &live->verticalParams : nullptr);
        EXPECT_EQ(ball.randomRate, live ? &live->randomRate : &ball.idleRandom);
        int rows = ballwindow::ShownRows(ball.horizontalList, 0, shown);
        EXPECT_EQ(rows, live ? (int)live->horizontalParams.size() : 0);
        EXPECT_GE(*ball.randomRate, 0.0f);

        // The note editor: the drag ended, bound to the strip's pattern 0 (or to nothing).
        EXPECT_FALSE(notes.ed.GestureActive());
        EXPECT_EQ(notes.ed.pattern, row.stripGoes ? nullptr : s->patterns[0]);
        notes.ed.OnMouseMove(notes.X(6.5f), notes.Y(60));
        notes.ed.OnMouseUp(notes.X(6.5f), notes.Y(60), false);

        // The event editor: the stroke ended, bound to the strip's live lists (or to nothing).
        EXPECT_FALSE(events.GestureActive());
        if (row.stripGoes) {
            EXPECT_EQ(events.instrument, nullptr);
            EXPECT_EQ(events.events, nullptr);
        } else {
            CParamEvent* p = events.CurrentParam();
            ASSERT_NE(p, nullptr);
            EXPECT_TRUE(Holds(s->mixParams, p) || Holds(s->midiParams, p) || Holds(s->plugin->params.Items(), p));
            EXPECT_EQ(events.events, &p->patternEvents[s->selectedPattern]);
            for (const std::vector<CParamEvent*>* l : {&events.paramList, &events.secondList, &events.thirdList})
                for (CParamEvent* q : *l)
                    EXPECT_TRUE(Holds(s->mixParams, q) || Holds(s->midiParams, q) || Holds(s->plugin->params.Items(), q));
        }
        events.OnMouseMove(EventX(5), EventY(1.0f));
        events.OnMouseUp(EventX(5), EventY(1.0f), 0);
        events.Draw();

        // The arpeggiator window: on the strip's values, or on none once the strip went.
        EXPECT_GT(arp.rebound, arpRebound);
        EXPECT_EQ(arp.strip, row.stripGoes ? nullptr : s);
        EXPECT_EQ(arp.on.value, row.stripGoes ? nullptr : &s->arpOn);
        EXPECT_EQ(arp.panel.modeMenu->value, row.stripGoes ? nullptr : &s->arpMode);
        arp.on.Draw();
        arp.panel.Draw();
    }
}

// A view opened on a ball the strip does not have shows none, and a later recall that brings the
// ball binds it; a view closed follows nothing.
TEST_F(StripViews, BallWindowOnABallTheStripLacks)
{
    CInstrument* s = AddStrip(4);
    CPreset four;
    s->StorePreset(&four);
    SetBalls(s, 1);
    BallView ball;
    ball.selectedBall = 3;
    ball.BindStrip(s);
    EXPECT_EQ(ball.horizontalList, nullptr);
    EXPECT_EQ(ball.randomRate, &ball.idleRandom);
    s->RecallPreset(&four);
    ASSERT_NE(ball.Ball(), nullptr);
    EXPECT_EQ(ball.horizontalList, &s->balls[3]->horizontalParams);
    ball.LetGo();
    int rebound = ball.rebound;
    s->Reset();
    EXPECT_EQ(ball.rebound, rebound);
    EXPECT_EQ(ball.strip, nullptr);
}

} // namespace
#endif
