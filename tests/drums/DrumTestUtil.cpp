/*
 * Feeds the plugin from process-wide state: a map of resource bytes, a flag that hides the preset
 * bank and a base folder string, all read through two callbacks. InstallFactoryResources fills the
 * map and registers the callbacks, and the rig calls it before it constructs KovaDrums, so the
 * resources are in place if the constructor looks for them. After that the rig renders, sends MIDI
 * and loads waves through the plugin's own calls.
 */
#include "tests/drums/DrumTestUtil.h"
#include "tests/drums/WavBytes.h"

#include <cmath>
#include <cstdio>

std::vector<uint8_t> MakeWav(const std::vector<int16_t>& samples, int channels)
{
    return wavbytes::MakeWav16(samples, (uint16_t)channels);
}

namespace {

std::map<int, std::vector<uint8_t>>& Resources()
{
    static std::map<int, std::vector<uint8_t>> r;
    return r;
}
bool g_withBank = true;
std::string g_base;

bool FindTestResource(const char* type, int id, const void** data, size_t* size)
{
    if (std::strcmp(type, "PRESETS") == 0 && (id != kDrumPresetsResource || !g_withBank))
        return false;
    if (std::strcmp(type, "PRESETS") != 0 && std::strcmp(type, "WAVE") != 0)
        return false;
    auto it = Resources().find(id);
    // ReadFileBytes returns no bytes for a file it cannot open, so an empty entry is reported as
    // not found instead of as a resource of size 0.
    if (it == Resources().end() || it->second.empty())
        return false;
    *data = it->second.data();
    *size = it->second.size();
    return true;
}

void ReadTestBase(char* buf, size_t cap)
{
    std::snprintf(buf, cap, "%s", g_base.c_str());
}

} // namespace

void InstallFactoryResources(bool withBank)
{
    // The files are read once per process; later calls only change the flag and register the
    // callbacks again.
    if (Resources().empty()) {
        for (int id = kDrumFirstWaveResource; id < kDrumFirstWaveResource + kDrumFactorySounds; ++id)
            Resources()[id] =
                ReadFileBytes(std::string(DRUMS_GEN_DIR) + "/drum" + std::to_string(id) + ".wav");
        Resources()[kDrumPresetsResource] = ReadFileBytes(std::string(DRUMS_GEN_DIR) + "/drums-presets.fxb");
    }
    g_withBank = withBank;
    KovaSetResourceFinder(&FindTestResource);
    KovaSetBaseFolderReader(&ReadTestBase);
}

void SetTestBaseFolder(const char* folder)
{
    g_base = folder ? folder : "";
}

std::vector<int16_t> Ramp(int frames)
{
    std::vector<int16_t> r((size_t)frames);
    // Up to 4096 frames fit: i = 4095 gives 32760, while 4096 would give 32768 and wrap.
    for (int i = 0; i < frames; ++i)
        r[(size_t)i] = (int16_t)(i * 8);
    return r;
}

float Rendered::Peak(int o) const
{
    float m = 0;
    for (float v : out[o])
        m = std::fmax(m, std::fabs(v));
    return m;
}

DrumRig::DrumRig(bool withBank, audioMasterCallback host)
{
    InstallFactoryResources(withBank);
    drums = std::make_unique<KovaDrums>(host, &files);
}

Rendered DrumRig::Render(int frames)
{
    Rendered r;
    float* outs[kDrumOutputs];
    for (int o = 0; o < kDrumOutputs; ++o) {
        // Filled with 99 so that a sample the plugin leaves unwritten shows as a huge peak and
        // cannot pass for silence.
        r.out[o].assign((size_t)frames, 99.0f);
        outs[o] = r.out[o].data();
    }
    drums->Render(outs, frames);
    return r;
}

void DrumRig::Midi(int status, int d1, int d2)
{
    VstMidiEvent e{};
    e.type = kVstMidiType;
    e.byteSize = sizeof e;
    e.midiData[0] = (char)status;
    e.midiData[1] = (char)d1;
    e.midiData[2] = (char)d2;
    VstEventsBlock<1> block{};
    block.numEvents = 1;
    block.events[0] = reinterpret_cast<VstEvent*>(&e);
    drums->processEvents(block.get());
}

void DrumRig::SetWave(int channel, const char* path)
{
    drums->SetLivePath(channel, path);
    // The path must be set first, because it is this Wave change that loads it.
    drums->setParameter(channel * kDrumKinds + kDrumWave, 0.0f);
}
