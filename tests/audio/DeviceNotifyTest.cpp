/*
 * Checks what plug-ins are told when the audio device changes, and the small helpers that validate
 * device settings and format error texts. A Recorder poses as a loaded effect and logs the opcodes
 * sent to its dispatcher; Attach hooks it into a CPlugin, NotifyPluginsOfDevice runs over the
 * CAudio, and the logs are compared. Recorders are locals, so Detach has to run before they go out
 * of scope.
 */
#include <gtest/gtest.h>

#include <vector>

#include "host/engine/Audio.h"
#include "host/engine/AudioDevice.h"
#include "host/engine/Plugin.h"
#include "host/model/Instrument.h"

namespace {

struct Recorder {
    AEffect effect{};
    std::vector<std::pair<int, double>> calls;
    Recorder()
    {
        effect.magic = kEffectMagic;
        effect.dispatcher = [](AEffect* e, VstInt32 op, VstInt32, VstIntPtr value, void*, float opt) -> VstIntPtr {
            // The sample rate travels in the float argument and the other opcodes logged here use
            // the integer one, so the value is taken from the matching place.
            static_cast<Recorder*>(e->object)->calls.push_back({op, op == effSetSampleRate ? (double)opt : (double)value});
            return 0;
        };
        // The effect points back at this object, so a Recorder must stay where it was constructed;
        // a copy would still log into the original.
        effect.object = this;
    }
};

void Attach(CPlugin* p, Recorder& r)
{
    p->effect = &r.effect;
    p->loaded = 1;
}
void Detach(CPlugin* p)
{
    p->effect = nullptr;
    p->loaded = 0;
}

} // namespace

TEST(DeviceNotify, EveryLoadedPluginInEveryRoleIsSwitchedOffToldAndSwitchedOn)
{
    CAudio audio;
    audio.sampleRate = 96000;
    audio.blockSize = 512;
    CInstrument strip;
    if (!strip.inserts[0])
        strip.inserts[0] = new CPlugin;
    if (!strip.inserts[1])
        strip.inserts[1] = new CPlugin;
    audio.instruments.push_back(&strip);
    for (int i = 0; i < 2; ++i)
        if (!audio.masterInserts[i])
            audio.masterInserts[i] = new CPlugin;
    while (audio.sendEffects.size() < 4)
        audio.sendEffects.push_back(new CPlugin);

    Recorder instrument, insert2, send3, master1;
    // One plug-in per role, mostly at a later index, so a loop that stops at the first slot would
    // fail.
    std::vector<CPlugin*> used = {strip.plugin, strip.inserts[1], audio.sendEffects[3], audio.masterInserts[1]};
    Attach(used[0], instrument);
    Attach(used[1], insert2);
    Attach(used[2], send3);
    Attach(used[3], master1);
    NotifyPluginsOfDevice(&audio);
    // Order matters: processing is switched off (0) before rate and block size change, and on
    // again (1) afterwards.
    const std::vector<std::pair<int, double>> expect = {
        {effMainsChanged, 0}, {effSetSampleRate, 96000.0}, {effSetBlockSize, 512}, {effMainsChanged, 1}};
    for (Recorder* r : {&instrument, &insert2, &send3, &master1})
        EXPECT_EQ(r->calls, expect);
    for (CPlugin* p : used)
        Detach(p);
    // The strip is a local destroyed before audio, so its pointer is taken out of the list first.
    audio.instruments.clear();
}

TEST(DeviceNotify, DeviceLimitsAndErrorTexts)
{
    EXPECT_TRUE(IsValidDeviceBlockSize(1));
    EXPECT_TRUE(IsValidDeviceBlockSize(16384));
    EXPECT_FALSE(IsValidDeviceBlockSize(16385));
    EXPECT_FALSE(IsValidDeviceBlockSize(0));
    EXPECT_FALSE(IsValidDeviceBlockSize(-256));
    EXPECT_TRUE(IsValidDeviceSampleRate(44100.0));
    EXPECT_FALSE(IsValidDeviceSampleRate(0.0));
    EXPECT_FALSE(IsValidDeviceSampleRate(-48000.0));
    EXPECT_FALSE(IsValidDeviceSampleRate(1.0 / 0.0));
    char text[64];
    FormatDeviceError(text, sizeof text, "%s ASIO: %s", "", "Box");
    EXPECT_STREQ(text, "Impossible d'ouvrir le driver ASIO: Box");
    FormatDeviceError(text, sizeof text, "%s MIDI: %s", "Cannot open", "Keys");
    EXPECT_STREQ(text, "Cannot open MIDI: Keys");
    // Twelve bytes hold the 11 characters of "Cannot open" and the terminator, so the text is cut
    // just before the colon.
    FormatDeviceError(text, 12, "%s: %s", "Cannot open", "a very long device name");
    EXPECT_STREQ(text, "Cannot open");
}
