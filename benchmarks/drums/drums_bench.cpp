// KovaDrums rendering eight channels at once: the time per output frame.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "plugins/drums/KovaDrums.h"
#include "plugins/framework/KovaPlatform.h"
#include "tests/drums/FileBytes.h"

namespace {

// FindResource hands out pointers into these vectors, so an entry must not be replaced or erased
// while a plug-in may still read it.
std::map<int, std::vector<uint8_t>> g_resources;

// False for another type, an unknown id or an empty entry, with data and size left untouched.
// Waves and presets share one map, so their ids must differ.
bool FindResource(const char* type, int id, const void** data, size_t* size)
{
    if (std::string(type) != "WAVE" && std::string(type) != "PRESETS")
        return false;
    auto it = g_resources.find(id);
    if (it == g_resources.end() || it->second.empty())
        return false;
    *data = it->second.data();
    *size = it->second.size();
    return true;
}

// Sends a note-on on the first MIDI channel at velocity 100. The event and its block live on the
// stack and are valid only during the processEvents call.
void Note(KovaDrums& d, int key)
{
    VstMidiEvent e{};
    e.type = kVstMidiType;
    e.midiData[0] = (char)0x90;
    e.midiData[1] = (char)key;
    e.midiData[2] = 100;
    VstEventsBlock<1> block{};
    block.numEvents = 1;
    block.events[0] = reinterpret_cast<VstEvent*>(&e);
    d.processEvents(block.get());
}

// Eight looping channels with tuning and pans, so every voice interpolates and pans.
void EightChannels(benchmark::State& state)
{
    for (int id = kDrumFirstWaveResource; id < kDrumFirstWaveResource + kDrumFactorySounds; ++id)
        g_resources[id] = ReadFileBytes(std::string(DRUMS_GEN_DIR) + "/drum" + std::to_string(id) + ".wav");
    g_resources[kDrumPresetsResource] = ReadFileBytes(std::string(DRUMS_GEN_DIR) + "/drums-presets.fxb");
    // The map is filled and the finder set before the plug-in is built, so a lookup made as early
    // as its constructor finds the sounds.
    KovaSetResourceFinder(&FindResource);
    auto drums = std::make_unique<KovaDrums>(nullptr);
    for (int c = 0; c < kDrumChannelsInUse; ++c) {
        // Parameters lie channel by channel, kDrumKinds to each, so the index is the channel's
        // start plus the kind. The tuning differs per channel: channel 0 gets 0.37, channel 3 gets
        // 0.46.
        drums->setParameter(c * kDrumKinds + kDrumLoop, 1.0f);
        drums->setParameter(c * kDrumKinds + kDrumTune, 0.37f + 0.03f * c);
        drums->setParameter(c * kDrumKinds + kDrumEffect1, 0.5f);
        Note(*drums, 36 + c);
    }
    const int frames = (int)state.range(0);
    std::vector<float> buf((size_t)frames * kDrumOutputs);
    float* outs[kDrumOutputs];
    for (int o = 0; o < kDrumOutputs; ++o)
        outs[o] = buf.data() + (size_t)o * frames;
    // This render is outside the timed loop; its 16 frames fit because the smallest block
    // registered is 256.
    drums->Render(outs, 16); // the notes start
    for (auto _ : state) {
        drums->Render(outs, frames);
        benchmark::DoNotOptimize(buf.data());
    }
    // Checked after the loop, because a channel that stopped on the way would make the time per
    // frame look better than eight voices cost. The run is then reported as an error.
    int active = 0;
    for (int c = 0; c < kDrumChannelsInUse; ++c)
        active += drums->Voice(c).active ? 1 : 0;
    if (active != kDrumChannelsInUse)
        state.SkipWithError("not every channel is playing");
    state.counters["ns_per_frame"] = benchmark::Counter(
        (double)state.iterations() * frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK(EightChannels)->Arg(256)->Arg(1024);
