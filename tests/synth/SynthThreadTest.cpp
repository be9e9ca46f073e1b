// KovaSynthI driven by a host from two threads: programs, chunks and parameters set on the
// host's GUI thread read back at once and reach the voices only on the audio thread; a chunk
// taken while the audio thread stores automated values is one state.
#include "plugins/synth/KovaSynth.h"
#include "tests/harness/PluginThreads.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace synth;
using plugintest::AudioThread;

namespace {

void Block(KovaSynth& effect, int frames = 64)
{
    std::vector<float> l((size_t)frames), r((size_t)frames);
    float* outs[2] = {l.data(), r.data()};
    effect.processReplacing(nullptr, outs, frames);
}

std::vector<uint8_t> Chunk(KovaSynth& effect, bool preset)
{
    return plugintest::TakeChunk(effect.getAeffect(), preset);
}

// What the audio thread derives from the live values, as a direct set of them derives it.
void ExpectEngineFollows(KovaSynth& effect)
{
    SynthEngine direct;
    std::vector<uint8_t> preset = Chunk(effect, true);
    ASSERT_EQ(direct.setChunk(preset.data(), (int)preset.size(), true), 1);
    const SynthEngine& e = effect.Engine();
    EXPECT_EQ(e.Dco1BaseIncrement(), direct.Dco1BaseIncrement());
    EXPECT_EQ(e.Dco2BaseIncrement(), direct.Dco2BaseIncrement());
    EXPECT_EQ(e.OutputEnvRates().release, direct.OutputEnvRates().release);
    EXPECT_EQ(e.DcoEnvRates().attack, direct.DcoEnvRates().attack);
    EXPECT_EQ(e.Lfo1Step(), direct.Lfo1Step());
}

// The engine's state that only the audio thread may change.
struct EngineState {
    int resets;
    float dco1, voiceTarget, release;
    explicit EngineState(const SynthEngine& e)
        : resets(e.ResetCount()), dco1(e.Dco1BaseIncrement()), voiceTarget(e.Voice(0).dco1.incTarget),
          release(e.OutputEnvRates().release)
    {
    }
    bool operator==(const EngineState& o) const
    {
        return resets == o.resets && dco1 == o.dco1 && voiceTarget == o.voiceTarget && release == o.release;
    }
};

} // namespace

TEST(SynthHostThreads, ProgramsAndChunksSetOutsideABlockReachTheVoicesAtTheNextBlock)
{
    KovaSynth effect(nullptr);
    const SynthEngine& engine = effect.Engine();
    // Program 1 differs from program 0 in its mono switch, DCO1 pitch and output release.
    const float mono1 = engine.Program(0).mono > 0.5f ? 0.0f : 1.0f;
    const float coarse1 = engine.Program(0).values[kDco1Coarse] < 0.5f ? 0.9f : 0.1f;
    const float release1 = engine.Program(0).values[kOutEnvRelease] < 0.5f ? 0.8f : 0.2f;
    effect.setProgram(1);
    effect.setParameter(kMonoMode, mono1);
    effect.setParameter(kDco1Coarse, coarse1);
    effect.setParameter(kOutEnvRelease, release1);
    effect.setProgram(0);
    plugintest::SendMidi(effect.getAeffect(), {{0x90, 60, 100}});
    Block(effect);
    const EngineState program0(engine);

    // A program chosen outside a block: number, name and values read back at once ...
    effect.setProgram(1);
    plugintest::ExpectProgramSelected(effect.getAeffect(), 1);
    EXPECT_EQ(effect.getParameter(kMonoMode), mono1);
    EXPECT_EQ(effect.getParameter(kDco1Coarse), coarse1);
    EXPECT_EQ(effect.getParameter(kOutEnvRelease), release1);
    // ... the voices and derived values follow at the next block, once.
    EXPECT_TRUE(EngineState(engine) == program0);
    Block(effect);
    EXPECT_EQ(engine.ResetCount(), program0.resets + 1);
    EXPECT_NE(engine.Dco1BaseIncrement(), program0.dco1);
    ExpectEngineFollows(effect);
    Block(effect);
    EXPECT_EQ(engine.ResetCount(), program0.resets + 1);

    // A preset chunk: the same.
    const EngineState program1(engine);
    std::vector<uint8_t> preset = Chunk(effect, true);
    const float coarse2 = 0.25f, release2 = 0.05f;
    std::memcpy(preset.data() + 4 * kDco1Coarse, &coarse2, 4);
    std::memcpy(preset.data() + 4 * kOutEnvRelease, &release2, 4);
    ASSERT_EQ(effect.setChunk(preset.data(), (VstInt32)preset.size(), true), 1);
    EXPECT_EQ(effect.getParameter(kDco1Coarse), coarse2);
    EXPECT_EQ(effect.getParameter(kOutEnvRelease), release2);
    EXPECT_EQ(Chunk(effect, true), preset);
    EXPECT_TRUE(EngineState(engine) == program1);
    Block(effect);
    EXPECT_NE(engine.Dco1BaseIncrement(), program1.dco1);
    ExpectEngineFollows(effect);

    // A bank: the programs change at once, the sound only with the next program change.
    const EngineState preset2(engine);
    std::vector<uint8_t> bank = Chunk(effect, false);
    uint8_t* record1 = bank.data() + kBankRecordSize;
    std::memcpy(record1, "Loaded\0", 7);
    const float coarse3 = 0.75f;
    std::memcpy(record1 + kProgramNameSize + 4 * kDco1Coarse, &coarse3, 4);
    ASSERT_EQ(effect.setChunk(bank.data(), (VstInt32)bank.size(), false), 1);
    char name[kVstMaxProgNameLen + 1] = {};
    effect.getProgramNameIndexed(0, 1, name);
    EXPECT_STREQ(name, "Loaded");
    EXPECT_EQ(effect.getParameter(kDco1Coarse), coarse2);
    Block(effect);
    EXPECT_TRUE(EngineState(engine) == preset2);
    effect.setProgram(1);
    EXPECT_EQ(effect.getParameter(kDco1Coarse), coarse3);
    Block(effect);
    ExpectEngineFollows(effect);
}

// The host's GUI thread selects programs, loads chunks, turns knobs and saves while the audio
// thread plays chords and automation (the ThreadSanitizer build sees every shared access).
TEST(SynthHostThreads, HostThreadCallsWhileTheAudioThreadPlays)
{
    KovaSynth effect(nullptr);
    AEffect* a = effect.getAeffect();
    std::vector<uint8_t> bank = Chunk(effect, false);
    const float coarse = 0.6f;
    std::vector<uint8_t> preset = plugintest::PresetWith(a, kDco1Coarse, coarse);
    AudioThread audio(a, [](AEffect* e, int block) {
        e->setParameter(e, kFilterFrequency, (float)(block % 10) / 9.0f);
        e->setParameter(e, kLfo1Rate, (float)(block % 7) / 6.0f);
    });
    const int kinds[] = {kDco1Coarse, kDco2Fine, kDcoEnvAttack, kFilterEnvDecay, kOutEnvRelease,
                         kFilterQ,    kLfo2Rate, kOutLevel,     kMonoMode,       kDco1LfoPulse};
    SynthEngine stored; // what each value reads back as
    plugintest::HostThreadCalls(a, audio, bank, preset, [&](int i) {
        const int kind = kinds[i % 10];
        const float value = (float)(i % 11) / 10.0f;
        a->setParameter(a, kind, value);
        stored.StoreParameter(kind, value);
        EXPECT_EQ(a->getParameter(a, kind), stored.getParameter(kind));
    });
    // A one-thread host's view afterwards: read back at once, applied at the next block.
    a->dispatcher(a, effSetChunk, 1, (VstIntPtr)preset.size(), preset.data(), 0.0f);
    EXPECT_EQ(a->getParameter(a, kDco1Coarse), coarse);
    Block(effect);
    ExpectEngineFollows(effect);
}

// A program change from a pattern on the audio thread beside the host's own program choices.
TEST(SynthHostThreads, ProgramChangesFromThePatternBesideTheHostsChoice)
{
    KovaSynth effect(nullptr);
    plugintest::ProgramChangesFromBothThreads(effect.getAeffect());
}

// The autosave takes chunks while the audio thread stores automated values, kind after kind.
TEST(SynthHostThreads, ChunkTakenBesideAutomationIsOneState)
{
    KovaSynth effect(nullptr);
    AEffect* a = effect.getAeffect();
    std::vector<int> kinds; // those whose stored form is the value itself
    for (int k = 0; k < kNumValues; ++k)
        if (!IsRoutingKind(k))
            kinds.push_back(k);
    AudioThread audio(a, [&kinds](AEffect* e, int block) {
        for (int k : kinds)
            e->setParameter(e, k, plugintest::RoundValue(block));
    });
    int copies = 0;
    // The bank's record of the current program holds the same values after its name.
    const int torn = plugintest::TornChunks(a, audio, kinds, [&](const uint8_t* chunk, bool preset) {
        return preset ? chunk : chunk + effect.getProgram() * kBankRecordSize + kProgramNameSize;
    }, copies);
    EXPECT_EQ(torn, 0) << "of " << copies << " copies";
}
