// The strip's on-screen keyboard plays on the plug-in without holding the render off: the GUI
// queues each press and release, the next block sends them, and no block goes silent for them.
#include "tests/mixer/MixerFixture.h"

#include "host/controls/KeyboardExCtrl.h"

#include <atomic>
#include <thread>

namespace {

class KeyboardNotes : public MixerFixture {};

} // namespace

TEST_F(KeyboardNotes, PressesReachThePluginAtTheNextBlock)
{
    CInstrument* s = AddStrip();
    MixFake& f = FakeOf(s);
    ASSERT_NE(s->keyboard, nullptr);
    CInstrument::OnKeyboardNote(s->keyboard, 60, 0);
    EXPECT_EQ(audio.suspendCount.load(), 0);
    EXPECT_TRUE(f.blocks.empty()) << "nothing reaches the plug-in outside a block";
    Render();
    ASSERT_EQ(f.blocks.size(), 1u);
    ASSERT_EQ(f.blocks[0].size(), 1u);
    EXPECT_EQ(f.blocks[0][0].status, 0x90);
    EXPECT_EQ(f.blocks[0][0].data1, 60);
    EXPECT_EQ(f.blocks[0][0].data2, 127);
    CInstrument::OnKeyboardNote(s->keyboard, 60, 1);
    CInstrument::OnKeyboardNote(s->keyboard, 64, 0);
    Render();
    ASSERT_EQ(f.blocks.size(), 2u);
    ASSERT_EQ(f.blocks[1].size(), 2u);
    EXPECT_EQ(f.blocks[1][0].status, 0x80);
    EXPECT_EQ(f.blocks[1][1].data1, 64);
    // With the arpeggiator on, the keys are only held: the arpeggiator plays them.
    s->arpOn = 1.0f;
    CInstrument::OnKeyboardNote(s->keyboard, 67, 0);
    Render();
    int32_t keys[8];
    EXPECT_EQ(s->heldKeys.Snapshot(keys, 8), 2);
    for (const auto& block : f.blocks)
        for (const MixFake::Event& e : block)
            EXPECT_NE(e.data1, 67);
}

// The GUI thread plays while another thread renders block after block: every block renders
// (none is held off into silence) and every note arrives once, in the order played.
TEST_F(KeyboardNotes, PlayingWhileRenderingSilencesNoBlock)
{
    CInstrument* s = AddStrip();
    MixFake& f = FakeOf(s);
    f.level = {0.25f, 0.25f};
    constexpr int kPresses = 300;
    std::atomic<bool> done{false};
    long calls = 0, silent = 0;
    uint32_t before = audio.blockSerial.load();
    std::thread render([&] {
        while (!done.load()) {
            audio.Render();
            ++calls;
            silent += audio.outputBus[0][0] == 0.0f;
        }
        audio.Render(); // the last notes
        ++calls;
    });
    for (int i = 0; i < kPresses; ++i) {
        int key = 48 + i % 24;
        CInstrument::OnKeyboardNote(s->keyboard, key, 0);
        std::this_thread::yield();
        CInstrument::OnKeyboardNote(s->keyboard, key, 1);
        while (s->guiNotes.Count() > 128) // the queue holds a burst; the render catches up
            std::this_thread::yield();
    }
    done = true;
    render.join();
    EXPECT_EQ((long)(audio.blockSerial.load() - before), calls) << "a block was held off";
    EXPECT_EQ(silent, 0);
    std::vector<MixFake::Event> got;
    for (const auto& block : f.blocks)
        got.insert(got.end(), block.begin(), block.end());
    ASSERT_EQ(got.size(), (size_t)kPresses * 2);
    for (int i = 0; i < kPresses; ++i) {
        EXPECT_EQ(got[(size_t)i * 2].status, 0x90) << i;
        EXPECT_EQ(got[(size_t)i * 2].data1, 48 + i % 24) << i;
        EXPECT_EQ(got[(size_t)i * 2 + 1].status, 0x80) << i;
    }
}
