// KovaReverb and KovaFlanger driven by a host from two threads: programs, chunks and parameters
// set off the audio thread read back at once and reach the render at its next block; chunks
// taken beside automation are one state.
#include "plugins/flanger/KovaFlanger.h"
#include "plugins/reverb/KovaReverb.h"
#include "tests/harness/PluginThreads.h"

#include "FactoryBanks.h"
#include "FxTestUtil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using plugintest::AudioThread;

namespace {

template <class Effect>
struct Bank;
template <>
struct Bank<KovaReverb> {
    static constexpr FactoryBank kFactory = FactoryBank::Reverb;
};
template <>
struct Bank<KovaFlanger> {
    static constexpr FactoryBank kFactory = FactoryBank::Flanger;
};

template <class Effect>
class EffectThreads : public ::testing::Test {
  protected:
    UseFactoryBank bank {Bank<Effect>::kFactory};
};

using Effects = ::testing::Types<KovaReverb, KovaFlanger>;
TYPED_TEST_SUITE(EffectThreads, Effects);

std::vector<uint8_t> Chunk(KovaFxEffect& e, bool preset)
{
    return plugintest::TakeChunk(e.getAeffect(), preset);
}

struct Gains {
    float wet, dry, level;
    explicit Gains(const KovaFxEffect& e) : wet(e.WetGain()), dry(e.DryGain()), level(e.LevelGainNow()) {}
    Gains(float w, float d, float l) : wet(w), dry(d), level(l) {}
    bool operator==(const Gains& o) const { return wet == o.wet && dry == o.dry && level == o.level; }
};

// A jump moves each value by its distance to the target, which can miss the target's last bit.
void ExpectJumped(const Gains& now, const Gains& target)
{
    EXPECT_FLOAT_EQ(now.wet, target.wet);
    EXPECT_FLOAT_EQ(now.dry, target.dry);
    EXPECT_FLOAT_EQ(now.level, target.level);
}

} // namespace

TYPED_TEST(EffectThreads, ProgramsAndChunksSetOutsideABlockReachTheRenderAtTheNextBlock)
{
    TypeParam e(FxTestHost);
    const int mix = TypeParam::kMix, level = TypeParam::kLevel;
    e.setProgram(1);
    e.setParameter(mix, 0.2f);
    e.setParameter(level, 0.9f);
    e.setProgram(0);
    RenderBlocks(e, Stereo(64));
    const Gains program0(e);

    // A program chosen outside a block: number, name and values read back at once ...
    e.setProgram(1);
    plugintest::ExpectProgramSelected(e.getAeffect(), 1);
    EXPECT_EQ(e.getParameter(mix), 0.2f);
    EXPECT_EQ(e.getParameter(level), 0.9f);
    // ... and the render's values jump to it at the next block.
    EXPECT_TRUE(Gains(e) == program0);
    RenderBlocks(e, Stereo(16));
    float wet, dry;
    KovaFx::MixGains(0.2f, &wet, &dry);
    ExpectJumped(Gains(e), Gains(wet, dry, KovaFx::LevelGain(0.9f)));

    // A preset chunk: read back at once, glides from the next block on.
    std::vector<uint8_t> preset = Chunk(e, true);
    const float quiet = 0.1f;
    std::memcpy(preset.data() + 4 * level, &quiet, 4);
    const float before = e.LevelGainNow();
    ASSERT_EQ(e.setChunk(preset.data(), (VstInt32)preset.size(), true), 1);
    EXPECT_EQ(e.getParameter(level), quiet);
    EXPECT_EQ(Chunk(e, true), preset);
    RenderBlocks(e, Stereo(16));
    EXPECT_EQ(e.LevelGainNow(), before + KovaFx::kSmoothing * (KovaFx::LevelGain(quiet) - before));

    // A bank: the programs change at once, the sound with the next program change.
    const Gains preset1(e);
    std::vector<uint8_t> bank = Chunk(e, false);
    const VstInt32 entry = e.BankEntrySize();
    std::memcpy(bank.data() + 2 * entry, "Loaded\0", 7);
    const float loud = 0.95f;
    std::memcpy(bank.data() + 2 * entry + KovaEffect::kProgramNameSize + 4 * level, &loud, 4);
    ASSERT_EQ(e.setChunk(bank.data(), (VstInt32)bank.size(), false), 1);
    char name[kVstMaxProgNameLen + 1] = {};
    e.getProgramNameIndexed(0, 2, name);
    EXPECT_STREQ(name, "Loaded");
    EXPECT_EQ(e.getParameter(level), quiet);
    e.setProgram(2);
    EXPECT_EQ(e.getParameter(level), loud);
    EXPECT_TRUE(Gains(e) == preset1);
    RenderBlocks(e, Stereo(16));
    EXPECT_FLOAT_EQ(e.LevelGainNow(), KovaFx::LevelGain(loud));
}

// The host's GUI thread selects programs, loads chunks, turns knobs, saves and decays the meters
// (the editor's idle) while the audio thread renders with automation (the ThreadSanitizer build
// sees every shared access).
TYPED_TEST(EffectThreads, HostThreadCallsWhileTheAudioThreadRenders)
{
    TypeParam e(FxTestHost);
    AEffect* a = e.getAeffect();
    std::vector<uint8_t> bank = Chunk(e, false);
    std::vector<uint8_t> preset = plugintest::PresetWith(a, TypeParam::kMix, 0.3f);
    AudioThread audio(a, [](AEffect* x, int block) { x->setParameter(x, 0, (float)(block % 10) / 9.0f); });
    plugintest::HostThreadCalls(a, audio, bank, preset, [&](int i) {
        const int index = 1 + i % (a->numParams - 1);
        const float value = (float)(i % 11) / 10.0f;
        a->setParameter(a, index, value);
        EXPECT_EQ(a->getParameter(a, index), value);
        e.ScalePeaks(0.9f);
        EXPECT_GE(e.PeakLeft(), 0.0f);
    });
    // A one-thread host afterwards: the bank and a program read back at once and sound at the
    // next block as in a new effect.
    a->dispatcher(a, effSetChunk, 0, (VstIntPtr)bank.size(), bank.data(), 0.0f);
    a->dispatcher(a, effSetProgram, 0, 2, nullptr, 0.0f);
    plugintest::ExpectProgramSelected(a, 2);
    TypeParam fresh(FxTestHost);
    fresh.setProgram(2);
    EXPECT_EQ(Chunk(e, true), Chunk(fresh, true));
    RenderBlocks(e, Stereo(16));
    RenderBlocks(fresh, Stereo(16));
    ExpectJumped(Gains(e), Gains(fresh));
}

// A program change from a pattern on the audio thread beside the host's own program choices.
TYPED_TEST(EffectThreads, ProgramChangesFromThePatternBesideTheHostsChoice)
{
    TypeParam e(FxTestHost);
    plugintest::ProgramChangesFromBothThreads(e.getAeffect());
}

// The autosave takes chunks while the audio thread stores automated values, one after another.
TYPED_TEST(EffectThreads, ChunkTakenBesideAutomationIsOneState)
{
    TypeParam e(FxTestHost);
    AEffect* a = e.getAeffect();
    AudioThread audio(a, [](AEffect* x, int block) {
        for (int i = 0; i < x->numParams; ++i)
            x->setParameter(x, i, plugintest::RoundValue(block));
    });
    std::vector<int> all;
    for (int i = 0; i < a->numParams; ++i)
        all.push_back(i);
    int copies = 0;
    // The bank's entry of the current program holds the same values after its name.
    const int torn = plugintest::TornChunks(a, audio, all, [&](const uint8_t* chunk, bool preset) {
        return preset ? chunk : chunk + e.getProgram() * e.BankEntrySize() + KovaEffect::kProgramNameSize;
    }, copies);
    EXPECT_EQ(torn, 0) << "of " << copies << " copies";
}
