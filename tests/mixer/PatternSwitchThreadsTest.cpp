// The GUI selects patterns while the clock switches them on the audio thread.
#include "tests/mixer/MixerFixture.h"

#include <atomic>
#include <thread>

namespace {

class PatternSwitch : public MixerFixture {};

} // namespace

// Selections made on the GUI thread while blocks render: the switch fields are shared safely
// (ThreadSanitizer watches), the strip only ever plays a pattern it was given, its notes sound,
// and the pattern selected last is the one selected and, once its turn came, the one playing.
TEST_F(PatternSwitch, SelectingWhileTheClockRuns)
{
    CInstrument* s = AddStrip();
    MixFake& f = FakeOf(s);
    for (int p = 0; p < 4; ++p) {
        s->PatternAt(p)->stepCount = 2; // 8 blocks: patterns end and switch often
        s->PatternAt(p)->AddNote(0.0f, 1.0f, 60 + p, 100);
    }
    audio.playing = 1.0f;
    std::atomic<bool> done{false};
    std::atomic<int> blocks{0}, outside{0};
    std::thread render([&] {
        while (!done.load()) {
            audio.Render();
            const int playing = s->playingPattern.load();
            outside += playing < 0 || playing > 3;
            ++blocks;
        }
    });
    for (int i = 0; i < 3000; ++i) {
        s->SelectPattern(i % 4);
        if (i % 8 == 0)
            std::this_thread::yield();
    }
    s->SelectPattern(2);
    s->SelectPattern(2); // selected again while it waits: it plays from the next beat
    const int seen = blocks.load();
    while (blocks.load() < seen + 40)
        std::this_thread::yield();
    done = true;
    render.join();
    EXPECT_EQ(outside.load(), 0);
    EXPECT_EQ(s->selectedPattern.load(), 2);
    EXPECT_EQ(s->playingPattern.load(), 2);
    const int step = s->currentStep;
    EXPECT_GE(step, 0);
    int notes = 0;
    for (const auto& block : f.blocks)
        for (const MixFake::Event& e : block)
            notes += e.status == 0x90;
    EXPECT_GT(notes, 0);
}
