// The display controls' geometry and the recorder panel's flow, without a window system.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "host/controls/DisplayCtrls.h"
#include "host/controls/RecorderCtrl.h"
#include "host/engine/Audio.h"
#include "host/model/Instrument.h"
#include "tests/recording/RecordFiles.h"

TEST(ZoomCtrl, TheMiddleZoomsOut)
{
    CZoomCtrl h(nullptr, nullptr, nullptr, 0, 0, 40, 18, false);
    h.Move(100, 50);
    int got = 0;
    // The callback captures nothing and reaches the local result through this static pointer,
    // which has to be set before the first click.
    static int* sink;
    sink = &got;
    h.onZoom = [](int d) { *sink = d; };
    // The control spans x 100 to 140, so its middle is 120. That column still belongs to the
    // zoom-out half, and 121 is the first that zooms in.
    h.OnMouseDown(120, 55, 0); // x = absX + width / 2
    EXPECT_EQ(got, -1);
    h.OnMouseDown(121, 55, 0);
    EXPECT_EQ(got, 1);
    h.OnDoubleClick(101, 55);
    EXPECT_EQ(got, -1);
    CZoomCtrl v(nullptr, nullptr, nullptr, 0, 0, 18, 40, true);
    // The vertical control splits along y in the same way: half of 40 is 20, which still gives -1.
    EXPECT_EQ(v.Direction(0, 20), -1);
    EXPECT_EQ(v.Direction(0, 21), 1);
}

TEST(VuCtrl, LevelsMapToTheMeter)
{
    struct Case {
        float level, fraction;
    };
    // The expected fractions follow halvings of the level. The first two, down to 0.25, take the
    // upper half of the meter; 0.015625 is six halvings and sits at a quarter. Levels above 1 stay
    // at full, and negative or NaN levels give a plain 0.
    const Case cases[] = {{0.0f, 0.0f},    {1.0f, 1.0f},      {2.0f, 1.0f},          {0.25f, 0.5f},
                          {0.5f, 0.75f},   {0.015625f, 0.25f}, {-1.0f, 0.0f},         {std::nanf(""), 0.0f},
                          {1e-9f, 0.0f}};
    for (const Case& c : cases)
        EXPECT_NEAR(VuFraction(c.level), c.fraction, 1e-5) << c.level;
    // Below -60 dB nothing is lit; just above, a sliver.
    EXPECT_GT(VuFraction(0.0011f), 0.0f);
    // 0.0011 is about -59.2 dB, just inside the scale.
    EXPECT_LT(VuFraction(0.0011f), 0.02f);

    float level = 0.25f;
    // The control keeps the address of level, so changing the variable is enough for the next
    // ComputeLayout to see it.
    CVuCtrl vu(nullptr, nullptr, nullptr, 0, 0, 100, 9, &level, 186);
    vu.halfWidth = 100;
    CVuCtrl::Layout l = vu.ComputeLayout();
    // Level 0.25 gives fraction 0.5, and half of halfWidth 100 is 50. With nothing lit the cap
    // vanishes too, and a null value pointer counts as silence.
    EXPECT_EQ(l.lit, 50);
    EXPECT_EQ(l.src, 50);
    EXPECT_EQ(l.capLen, 4);
    level = 0.0f;
    l = vu.ComputeLayout();
    EXPECT_EQ(l.lit, 0);
    EXPECT_EQ(l.capLen, 0);
    vu.value = nullptr;
    EXPECT_EQ(vu.ComputeLayout().lit, 0);
}

TEST(ScopeCtrl, TraceColumnsAndClamp)
{
    CScopeCtrl scope(nullptr, nullptr, nullptr, 0, 0, 200, 80);
    scope.Move(10, 20);
    float* left = scope.tap.buffers[0];
    left[0] = 1.5f;
    left[700] = -3.0f;
    std::vector<CScopeCtrl::Point> pts;
    scope.Trace(left, pts);
    // About one point per pixel column.
    EXPECT_GE(pts.size(), 199u);
    EXPECT_LE(pts.size(), 201u);
    // centre is 60 and amp is 36, so the trace must stay between y 24 and y 96. The first point,
    // clamped from 1.5 to 1, lands on 96.
    const int centre = 20 + 40, amp = (int)(80 * 0.9f * 0.5f);
    EXPECT_EQ(pts[0].x, 10);
    EXPECT_EQ(pts[0].y, centre + amp); // 1.5 drawn at +1.0, positive goes down
    for (const auto& p : pts) {
        EXPECT_GE(p.y, centre - amp);
        EXPECT_LE(p.y, centre + amp);
        EXPECT_LT(p.x, 10 + 200);
    }
}

// The engine holds a bare pointer to the control's tap. The destructor must clear it through the
// engine registered with SetAudio, or the engine would go on writing into freed memory.
TEST(ScopeCtrl, LeavesTheEngineWhenDeleted)
{
    CAudio audio;
    SetAudio(&audio);
    auto* scope = new CScopeCtrl(nullptr, nullptr, nullptr, 0, 0, 110, 80);
    audio.scope = &scope->tap;
    delete scope;
    EXPECT_EQ(audio.scope, nullptr);
    // audio is a local, so it is unregistered before it goes out of scope.
    SetAudio(nullptr);
}

TEST(ScopeTap, TriggerRestartsTheCaptureOnARisingZeroCrossing)
{
    CScopeTap tap;
    std::vector<float> l(3000), r(3000, 0.0f);
    for (int i = 0; i < 3000; ++i)
        l[(size_t)i] = (float)std::sin(2 * 3.14159265 * i / 100.0 + 1.0); // starts positive
    tap.Feed(l.data(), r.data(), 2000);
    EXPECT_EQ(tap.writePos.load(), 2000);
    EXPECT_TRUE(tap.Full());
    // Armed, the first frame already counts as a rising crossing from the stale previous sum (0).
    tap.Arm();
    tap.Feed(l.data(), r.data(), 200);
    EXPECT_EQ(tap.armed.load(), 0);
    // The frame that triggers sets the position to 0 and is not counted itself, so 200 frames
    // leave 199.
    EXPECT_EQ(tap.writePos.load(), 199);
    // Armed again after a positive sum: the restart waits for the next rising crossing, at
    // 100 * (1 - 1 / (2 pi)) ~ 84 frames into this block.
    tap.Arm();
    tap.Feed(l.data() + 200, r.data(), 200);
    EXPECT_EQ(tap.armed.load(), 0);
    // Inverts that count. Frame 84 is still slightly below zero (about -0.005) and frame 85 is the
    // first above it, so a restart at 85 leaves the position at 114.
    int restart = 199 - tap.writePos.load(); // the frame that triggered
    EXPECT_GE(restart, 83);
    EXPECT_LE(restart, 85);
    EXPECT_GE(l[200 + (size_t)restart], 0.0f);
    EXPECT_LT(l[200 + (size_t)restart - 1], 0.0f);
    // Silence never crosses: the capture restarts after 1000 frames.
    std::vector<float> quiet(1500, -0.1f);
    tap.Arm();
    tap.Feed(quiet.data(), r.data(), 1500);
    EXPECT_EQ(tap.armed.load(), 0);
    // (the count since arming goes on from the last restart's frame)
    EXPECT_GE(tap.writePos.load(), 1500 - 1002);
    EXPECT_LE(tap.writePos.load(), 1500 - 1001);
    // The capture stops at its capacity.
    std::vector<float> lots(40000, 0.1f), zeros(40000, 0.0f);
    // The tap is no longer armed here, so no restart can pull the position back from the limit.
    tap.Feed(lots.data(), zeros.data(), 40000);
    EXPECT_EQ(tap.writePos.load(), kScopeCapacity);
}

TEST(SplitCtrl, DraggingReportsTheMovement)
{
    CSplitCtrl split(nullptr, nullptr, nullptr, 0, 100, 300, 4);
    static std::vector<int> moves;
    // The list is static so that the callback can reach it without a capture; it is cleared in
    // case the test runs more than once in a process.
    moves.clear();
    split.onDrag = [](int dy) { moves.push_back(dy); };
    split.OnMouseMove(10, 101); // not dragging
    split.OnMouseDown(10, 101, 0);
    split.OnMouseMove(10, 105);
    split.OnMouseMove(12, 98);
    split.OnMouseUp(12, 98, 0);
    split.OnMouseMove(12, 120);
    // Movements are measured from the previous position, not from where the drag began: 101 to 105
    // gives 4, then 105 to 98 gives -7. Moves before the press and after the release report
    // nothing.
    EXPECT_EQ(moves, (std::vector<int>{4, -7}));
    split.OnSize(500, 6);
    EXPECT_EQ(split.width, 500);
    EXPECT_EQ(split.height, 6);
}

namespace {

// Replaces the panel's file dialog and its encoder message with static stubs, so the tests choose
// the answer through chosen and count the calls. The platform table is global, hence the saved
// copy that TearDown puts back.
struct PanelFixture : ::testing::Test {
    void SetUp() override
    {
        audio.AllocateOutputBus();
        audio.sampleRate = 44100;
        audio.blockSize = 4096;
        dir = ScratchDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
        saved = GetRecorderPanelPlatform();
        chosen = dir + "/take.wav";
        asked = 0;
        encoderMessages = 0;
        GetRecorderPanelPlatform().chooseFile = [](char* path, size_t size) {
            ++asked;
            // An empty choice plays the user cancelling the dialog; the call is counted all the
            // same.
            if (chosen.empty())
                return false;
            std::snprintf(path, size, "%s", chosen.c_str());
            return true;
        };
        GetRecorderPanelPlatform().encoderMissing = [] { ++encoderMessages; };
        panel = new CRecorderCtrl(nullptr, nullptr, nullptr, 0, 0, 0, 0);
        panel->audio = &audio;
        // Creates the recorder up front without an encoder, so the MP3 test gets the same result
        // on a machine that has one installed.
        EnsureRecorder(&audio)->SetEncoder(nullptr);
    }
    void TearDown() override
    {
        // The panel goes first, while the engine and the recorder it works with still exist.
        delete panel;
        GetRecorderPanelPlatform() = saved;
        delete audio.recorder;
        audio.recorder = nullptr;
    }

    CAudio audio;
    CRecorderCtrl* panel = nullptr;
    std::string dir;
    RecorderPanelPlatform saved;
    static inline std::string chosen;
    // The counters are shared between tests, which is why SetUp resets them.
    static inline int asked = 0;
    static inline int encoderMessages = 0;
};

} // namespace

TEST_F(PanelFixture, FileStartStopAndTheNextStartAsksAgain)
{
    EXPECT_EQ(panel->width, 330);
    EXPECT_EQ(panel->height, 36);
    EXPECT_FALSE(panel->startSwitch->visible);
    // START without a file asks for one.
    panel->OnRecorderStartStop();
    EXPECT_EQ(asked, 1);
    EXPECT_STREQ(panel->recorderPath, chosen.c_str());
    EXPECT_STREQ(panel->fileLabel->text, chosen.c_str());
    EXPECT_TRUE(panel->startSwitch->visible);
    // START records.
    panel->OnRecorderStartStop();
    EXPECT_TRUE(audio.recorder.load()->IsRecording());
    EXPECT_STREQ(panel->startSwitch->caption, "STOP");
    EXPECT_FALSE(panel->fileSwitch->visible);
    for (int b = 0; b < 3; ++b)
        audio.Render();
    panel->TimerTick();
    // 3 * 4096 frames at 44100 Hz are 0.279 s, and at 4 bytes each make 49152 bytes. rfind with
    // position 0 tests for a prefix, so more text may follow while recording runs.
    EXPECT_EQ(std::string(panel->statusLabel->text).rfind("Time: 0.28s    Size: 0.05Mo", 0), 0u)
        << panel->statusLabel->text;
    // A shorter last block shows that frames are counted by the actual block size: 13288 frames
    // are 0.301 s, and the file has 46 + 53152 bytes.
    audio.blockSize = 1000;
    audio.Render();
    // STOP: every frame is in the file, the status shows the final time and size.
    panel->OnRecorderStartStop();
    EXPECT_FALSE(audio.recorder.load()->IsRecording());
    EXPECT_EQ(ReadAll(chosen).size(), 46u + (3 * 4096 + 1000) * 4u);
    EXPECT_STREQ(panel->startSwitch->caption, "START");
    EXPECT_TRUE(panel->fileSwitch->visible);
    EXPECT_EQ(panel->recorderPath[0], 0);
    EXPECT_STREQ(panel->statusLabel->text, "Time: 0.30s    Size: 0.05Mo");
    // An empty file name hides START; the next START opens the dialog again.
    EXPECT_FALSE(panel->startSwitch->visible);
    chosen.clear();
    panel->OnRecorderStartStop();
    EXPECT_EQ(asked, 2);
    EXPECT_FALSE(audio.recorder.load()->IsRecording());
}

TEST_F(PanelFixture, Mp3WithoutEncoderAndFailures)
{
    chosen = dir + "/song.mp3";
    panel->OnRecorderFile();
    EXPECT_EQ(encoderMessages, 1);
    panel->OnRecorderStartStop();
    EXPECT_STREQ(panel->fileLabel->text, "Cannot open MP3 Encoder !");
    EXPECT_FALSE(audio.recorder.load()->IsRecording());
    chosen = dir + "/no/such/folder.wav";
    panel->OnRecorderFile();
    // The count stays at 1: a .wav path must not bring up the encoder message.
    EXPECT_EQ(encoderMessages, 1);
    panel->OnRecorderStartStop();
    EXPECT_STREQ(panel->fileLabel->text, "Error !");
    EXPECT_TRUE(panel->fileSwitch->visible);
}

TEST_F(PanelFixture, AnOfflineRenderStopsTheLiveRecordingThroughThePanel)
{
    CInstrument* strip = new CInstrument;
    audio.instruments.push_back(strip);
    panel->OnRecorderFile();
    panel->OnRecorderStartStop();
    ASSERT_TRUE(audio.recorder.load()->IsRecording());
    audio.Render();
    std::string render = dir + "/render.wav";
    audio.blockSize = 2048;
    ASSERT_EQ(audio.RenderToFilePath(render.c_str()), 0);
    // The live file holds its block; the panel is back at START without a path, so a later
    // STOP cannot reopen and truncate it.
    EXPECT_EQ(ReadAll(chosen).size(), 46u + 4096u * 4u);
    EXPECT_STREQ(panel->startSwitch->caption, "START");
    EXPECT_EQ(panel->recorderPath[0], 0);
    EXPECT_EQ(std::string(panel->statusLabel->text).rfind("Time:", 0), 0u);
    // The engine holds a bare pointer to the strip, so the list is emptied before the strip is
    // deleted.
    audio.instruments.clear();
    delete strip;
}
