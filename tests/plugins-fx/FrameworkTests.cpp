// The plug-in base classes and the framework effect, on a small test plug-in.
#include "plugins/framework/KovaEffect.h"
#include "plugins/framework/KovaPlatform.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "common/BoundedText.h"

#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

// What FakeHost saw, in call order, and what it answers when asked for its version.
struct HostLog {
    std::vector<std::pair<VstInt32, VstInt32>> calls; // opcode, index
    std::vector<float> automated;
    VstIntPtr version = 2400;
};
// The host callback is a plain function and carries no state, so it finds the log of the running
// test here. While this is null it answers 0 to everything.
HostLog* gHost = nullptr;

VstIntPtr VSTCALLBACK FakeHost(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr, void*, float opt)
{
    if (!gHost)
        return 0;
    // Logged before any answer is chosen, so version queries appear in the list too. opt is kept
    // separately, and only for automation.
    gHost->calls.push_back({opcode, index});
    if (opcode == audioMasterAutomate)
        gHost->automated.push_back(opt);
    if (opcode == audioMasterVersion)
        return gHost->version;
    return 0;
}

// 4 + 24 = 28 bytes without padding. Chunks copy this memory as it stands, so a bank of 8 is 224
// bytes and changing a member changes the chunk format.
struct Program {
    float value;
    char name[24];
};

// A small framework effect: 8 programs, 2 parameters, 6 outputs; it records executed MIDI
// with the frame it ran in.
class TestEffect : public KovaEffect {
public:
    // Static, because the constructor calls it to fill the base class before this object's own
    // members exist.
    static KovaIdentity Identity()
    {
        KovaIdentity id;
        id.numPrograms = 8;
        id.numParams = 2;
        id.numInputs = 0;
        id.numOutputs = 6;
        id.uniqueID = VstFourCC('t', 'e', 's', 't');
        id.version = 1;
        id.flags = effFlagsIsSynth | effFlagsCanReplacing | effFlagsProgramChunks;
        id.effectName = "Test effect (1.0)";
        id.vendor = "KOVA";
        id.product = "KOVA test";
        id.vendorVersion = 1;
        id.instrument = true;
        return id;
    }
    explicit TestEffect(audioMasterCallback host) : KovaEffect(host, Identity())
    {
        for (auto& p : programs) {
            p.value = 0.0f;
            CopyName(p.name, "--------");
        }
    }
    // Clears all 24 bytes and copies at most 23, so the field always ends in a zero and no old
    // characters remain behind a short name.
    static void CopyName(char* dst, const char* src)
    {
        std::memset(dst, 0, 24);
        std::strncpy(dst, src, 23);
    }

    void processReplacing(float**, float** outputs, VstInt32 frames) override
    {
        for (VstInt32 i = 0; i < frames;) {
            // Set before the drain, so ExecuteMidiEvent can record the frame in which its event
            // runs.
            frame = i;
            DrainMidiFrame();
            // In spans: the frames after this one in which the drain would do nothing.
            const int quiet = spans ? SkipQuietMidiFrames(std::min(frames - i - 1, spans)) : 0;
            // Writes the drained frame and the quiet ones after it, advancing i as it goes; the
            // outer loop therefore has no increment. With i = 0 and quiet = 3, frames 0 to 3 are
            // filled and the next drain is at frame 4. The limit of frames - i - 1 keeps this
            // inside the block.
            for (int k = 0; k <= quiet; ++k, ++i)
                for (int c = 0; c < 6; ++c)
                    if (outputs && outputs[c])
                        outputs[c][i] = 0.25f;
        }
    }
    VstInt32 getProgram() override { return current; }
    // Hands out memory that stays with the effect. data is written unchecked, so the dispatcher
    // has to answer a null pointer itself, as DispatcherRefusesBadHostValues expects.
    VstInt32 getChunk(void** data, bool isPreset) override
    {
        size_t n = isPreset ? sizeof(float) : sizeof programs;
        void* buf = ChunkBuffer(n);
        if (isPreset)
            std::memcpy(buf, &programs[current].value, n);
        else
            std::memcpy(buf, programs, n);
        *data = buf;
        return (VstInt32)n;
    }
    VstInt32 setChunk(void* data, VstInt32 size, bool isPreset) override
    {
        // Takes whole banks of exactly 224 bytes and refuses a single preset, although getChunk
        // gives one. Checking the size first keeps the copy from reading past the host's data.
        if (isPreset || size != (VstInt32)sizeof programs)
            return 0;
        std::memcpy(programs, data, sizeof programs);
        return 1;
    }

    struct Executed {
        int frame;
        unsigned char status, d1;
    };
    std::vector<Executed> executed;
    // -1 until ApplyProgram runs, which tells "never applied" from program 0.
    int applied = -1;
    int current = 0;
    int frame = 0;
    int spans = 0; // above 0: drains at most this many quiet frames at once
    Program programs[8];

protected:
    // Gives direct access to the 24-byte field. Null for an index out of range is what lets the
    // framework answer 0 for it.
    char* ProgramNameField(VstInt32 index) override
    {
        return index >= 0 && index < 8 ? programs[index].name : nullptr;
    }
    void ApplyProgram(VstInt32 index) override { applied = current = index; }
    void ExecuteMidiEvent(const unsigned char data[4]) override { executed.push_back({frame, data[0], data[1]}); }
};

class Framework : public ::testing::Test {
protected:
    void SetUp() override { gHost = &log; }
    // The log dies with the fixture, so the global pointer is cleared first.
    void TearDown() override { gHost = nullptr; }
    HostLog log;
};

// delta counts frames from the start of the block rendered next. The casts are needed because
// midiData holds plain char.
VstMidiEvent Midi(VstInt32 delta, unsigned char status, unsigned char d1, unsigned char d2 = 100)
{
    VstMidiEvent e {};
    e.type = kVstMidiType;
    e.byteSize = sizeof e;
    e.deltaFrames = delta;
    e.midiData[0] = (char)status;
    e.midiData[1] = (char)d1;
    e.midiData[2] = (char)d2;
    return e;
}

// Sends events through the dispatcher as one VstEvents block.
VstIntPtr Send(AEffect* a, std::vector<VstEvent*> list)
{
    // VstEvents declares only a short pointer array, so room for one pointer per event is added
    // behind it.
    std::vector<unsigned char> mem(sizeof(VstEvents) + list.size() * sizeof(VstEvent*));
    auto* ev = reinterpret_cast<VstEvents*>(mem.data());
    ev->numEvents = (VstInt32)list.size();
    // Indexing through a pointer reaches the slots past the declared array.
    VstEvent** slots = ev->events;
    for (size_t i = 0; i < list.size(); ++i)
        slots[i] = list[i];
    return a->dispatcher(a, effProcessEvents, 0, 0, ev, 0.0f);
}

// Renders into buffers that are thrown away; tests look at the recorded events instead. The inputs
// may be null because the effect has none.
void Render(AEffect* a, int frames)
{
    std::vector<float> buf(6 * (size_t)frames);
    float* outs[6];
    for (int c = 0; c < 6; ++c)
        outs[c] = buf.data() + (size_t)c * frames;
    a->processReplacing(a, nullptr, outs, frames);
}

TEST_F(Framework, EntryRefusesAnOldHostAndFillsTheAEffect)
{
    // A host that answers 0 for its version must get no effect at all.
    log.version = 0;
    EXPECT_EQ(KovaPluginMain(FakeHost, [](audioMasterCallback h) -> AudioEffect* { return new TestEffect(h); }),
              nullptr);
    log.version = 2400;
    AEffect* a = KovaPluginMain(FakeHost, [](audioMasterCallback h) -> AudioEffect* { return new TestEffect(h); });
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->magic, kEffectMagic);
    EXPECT_EQ(a->uniqueID, VstFourCC('t', 'e', 's', 't'));
    EXPECT_EQ(a->numOutputs, 6);
    EXPECT_EQ(a->numInputs, 0);
    EXPECT_EQ(a->numPrograms, 8);
    EXPECT_EQ(a->numParams, 2);
    EXPECT_EQ(a->flags, effFlagsIsSynth | effFlagsCanReplacing | effFlagsProgramChunks);
    EXPECT_EQ(a->dispatcher(a, effGetVstVersion, 0, 0, nullptr, 0), 2400);
    EXPECT_EQ(a->dispatcher(a, effGetPlugCategory, 0, 0, nullptr, 0), kPlugCategSynth);
    EXPECT_EQ(a->dispatcher(a, effGetVendorVersion, 0, 0, nullptr, 0), 1);
    char text[256];
    a->dispatcher(a, effGetEffectName, 0, 0, text, 0);
    EXPECT_STREQ(text, "Test effect (1.0)");
    a->dispatcher(a, effGetVendorString, 0, 0, text, 0);
    EXPECT_STREQ(text, "KOVA");
    a->dispatcher(a, effGetProductString, 0, 0, text, 0);
    EXPECT_STREQ(text, "KOVA test");
    // effClose deletes the effect (ASan checks the rest).
    EXPECT_EQ(a->dispatcher(a, effClose, 0, 0, nullptr, 0), 1);
}

TEST_F(Framework, NullCallbackLeavesTheAEffectIdentityUnset)
{
    TestEffect e(nullptr);
    EXPECT_EQ(e.getAeffect()->flags, 0);
    EXPECT_NE(e.getAeffect()->uniqueID, VstFourCC('t', 'e', 's', 't'));
}

TEST_F(Framework, CanDoAndOutputPins)
{
    TestEffect e(FakeHost);
    AEffect* a = e.getAeffect();
    // 1 means yes, -1 no and 0 don't know. The text with the added X makes sure whole strings are
    // compared, not just their beginnings.
    struct {
        const char* text;
        VstIntPtr answer;
    } cases[] = {{"receiveVstEvents", 1}, {"receiveVstMidiEvent", 1}, {"midiProgramNames", 0},
                 {"sendVstEvents", -1},   {"receiveVstEventsX", -1}, {"", -1}};
    for (auto& c : cases)
        EXPECT_EQ(a->dispatcher(a, effCanDo, 0, 0, (void*)c.text, 0), c.answer) << c.text;

    VstPinProperties pin;
    // Filled with a non-zero pattern, so the label's end and the flags pass only if the call
    // really writes them.
    std::memset(&pin, 0x55, sizeof pin);
    // 5 is the last of the six outputs; 6 and -1 lie just outside.
    EXPECT_EQ(a->dispatcher(a, effGetOutputProperties, 5, 0, &pin, 0), 1);
    EXPECT_STREQ(pin.label, "KOVA test");
    EXPECT_EQ(pin.flags, kVstPinIsActive | kVstPinIsStereo);
    EXPECT_EQ(a->dispatcher(a, effGetOutputProperties, 6, 0, &pin, 0), 0);
    EXPECT_EQ(a->dispatcher(a, effGetOutputProperties, -1, 0, &pin, 0), 0);
}

TEST_F(Framework, ProgramsAndNames)
{
    TestEffect e(FakeHost);
    AEffect* a = e.getAeffect();
    a->dispatcher(a, effSetProgram, 0, 3, nullptr, 0);
    EXPECT_EQ(a->dispatcher(a, effGetProgram, 0, 0, nullptr, 0), 3);
    EXPECT_EQ(e.applied, 3);
    // A bad number is neither clamped nor applied: program 3 stays current and ApplyProgram is not
    // called with another index.
    for (VstIntPtr bad : {(VstIntPtr)8, (VstIntPtr)-1, (VstIntPtr)100000}) {
        a->dispatcher(a, effSetProgram, 0, bad, nullptr, 0);
        EXPECT_EQ(a->dispatcher(a, effGetProgram, 0, 0, nullptr, 0), 3);
    }
    EXPECT_EQ(e.applied, 3);

    char name[] = "A name of thirty characters!!!";
    ASSERT_EQ(std::strlen(name), 30u);
    a->dispatcher(a, effSetProgramName, 0, 0, name, 0);
    char out[256];
    a->dispatcher(a, effGetProgramName, 0, 0, out, 0);
    // The 30 characters are cut to 23, leaving the last byte of the field for the zero.
    EXPECT_EQ(std::string(out), std::string(name, 23));

    // The marker shows that a refused index leaves the caller's buffer untouched.
    std::memset(out, 'x', sizeof out);
    EXPECT_EQ(a->dispatcher(a, effGetProgramNameIndexed, 8, 0, out, 0), 0);
    EXPECT_EQ(out[0], 'x');
    EXPECT_EQ(a->dispatcher(a, effGetProgramNameIndexed, 0, 0, out, 0), 1);
    EXPECT_STREQ(out, "--------");

    // An unterminated stored name comes out cut to 23 characters.
    std::memset(e.programs[1].name, 'Z', 24);
    EXPECT_EQ(a->dispatcher(a, effGetProgramNameIndexed, 1, 0, out, 0), 1);
    EXPECT_EQ(std::strlen(out), 23u);
}

TEST_F(Framework, RingKeeps255AndDropsTheRest)
{
    TestEffect e(FakeHost);
    AEffect* a = e.getAeffect();
    std::vector<VstMidiEvent> events;
    for (int i = 0; i < 300; ++i)
        events.push_back(Midi(0, 0x90, (unsigned char)(i & 127)));
    // The pointers are taken only after events is complete, since growing the vector could move
    // its elements.
    std::vector<VstEvent*> list;
    for (auto& m : events)
        list.push_back(reinterpret_cast<VstEvent*>(&m));
    // 0 reports that not all events were taken. The first 255 stay in order and the last 45 are
    // dropped.
    EXPECT_EQ(Send(a, list), 0);
    EXPECT_EQ(e.QueuedMidiEvents(), 255);
    Render(a, 300);
    ASSERT_EQ(e.executed.size(), 255u);
    for (int i = 0; i < 255; ++i) {
        EXPECT_EQ(e.executed[(size_t)i].d1, (unsigned char)(i & 127));
        // One event runs per frame even though all are due at frame 0, so the i-th runs at frame i
        // and 300 frames are enough for all of them.
        EXPECT_EQ(e.executed[(size_t)i].frame, i);
    }
    // Emptied: the ring takes events again.
    EXPECT_EQ(Send(a, {list[0]}), 1);
}

TEST_F(Framework, DrainTimingAndSysExSkipped)
{
    TestEffect e(FakeHost);
    AEffect* a = e.getAeffect();
    VstMidiEvent first = Midi(0, 0x90, 1), second = Midi(0, 0x90, 2), late = Midi(5, 0x80, 3);
    // Placed between the two notes, it must be passed over without taking a queue slot, a frame or
    // the success answer.
    VstEvent sysex {};
    sysex.type = kVstSysExType;
    sysex.byteSize = sizeof sysex;
    EXPECT_EQ(Send(a, {reinterpret_cast<VstEvent*>(&first), &sysex, reinterpret_cast<VstEvent*>(&second)}), 1);
    EXPECT_EQ(e.QueuedMidiEvents(), 2);
    Render(a, 4);
    ASSERT_EQ(e.executed.size(), 2u);
    EXPECT_EQ(e.executed[0].frame, 0);
    EXPECT_EQ(e.executed[0].d1, 1);
    // Due at frame 0 as well, but the drain runs one event per frame, so it comes one frame later.
    EXPECT_EQ(e.executed[1].frame, 1);
    EXPECT_EQ(e.executed[1].d1, 2);

    e.executed.clear();
    Send(a, {reinterpret_cast<VstEvent*>(&late)});
    Render(a, 8);
    ASSERT_EQ(e.executed.size(), 1u);
    // An event with delta 5, alone in the queue, runs at frame 4.
    EXPECT_EQ(e.executed[0].frame, 4);

    // A pending event whose countdown runs past the block goes on in the next block.
    e.executed.clear();
    VstMidiEvent far = Midi(10, 0xB0, 4);
    Send(a, {reinterpret_cast<VstEvent*>(&far)});
    Render(a, 6);
    EXPECT_TRUE(e.executed.empty());
    EXPECT_EQ(e.PendingMidiEvents(), 1);
    Render(a, 6);
    ASSERT_EQ(e.executed.size(), 1u);
    // Delta 10 means the tenth frame: six pass in the first block, and frame 3 of the second is
    // the fourth after them.
    EXPECT_EQ(e.executed[0].frame, 3);
}

// Skipping the quiet frames of the drain runs every event at the frame the frame-by-frame
// drain runs it, across blocks, with events arriving between blocks.
TEST_F(Framework, QuietSpansKeepEventTiming)
{
    // One row per block. The rows mix equal, falling and negative deltas with some longer than the
    // block.
    const VstInt32 deltas[][4] = {{0, 0, 5, 0}, {10, 3, 3, 40}, {1, 2, 15, 16}, {0, 31, 17, 2}, {-4, 7, 64, 1}};
    // These limit how many quiet frames are skipped at once. 100 exceeds the block, so there the
    // remaining frames set the limit.
    for (int spans : {1, 3, 15, 100}) {
        TestEffect plain(FakeHost), spanned(FakeHost);
        spanned.spans = spans;
        for (TestEffect* e : {&plain, &spanned}) {
            for (int b = 0; b < 5; ++b) {
                std::vector<VstMidiEvent> events;
                for (int i = 0; i < 4; ++i)
                    events.push_back(Midi(deltas[b][i], 0x90, (unsigned char)(10 * b + i)));
                std::vector<VstEvent*> list;
                for (auto& ev : events)
                    list.push_back(reinterpret_cast<VstEvent*>(&ev));
                Send(e->getAeffect(), list);
                // The third block is a single frame, so most of its events have to wait for the
                // blocks after it.
                Render(e->getAeffect(), b == 2 ? 1 : 20);
                // Frame numbers start again at 0 in each block; without the marker an event that
                // slipped into the next block at the same frame would pass unnoticed.
                e->executed.push_back({-1, 0, 0}); // block boundary
            }
        }
        // Stops here on a mismatch, because the loop indexes both lists by the length of one.
        ASSERT_EQ(plain.executed.size(), spanned.executed.size()) << spans;
        for (size_t i = 0; i < plain.executed.size(); ++i) {
            EXPECT_EQ(plain.executed[i].frame, spanned.executed[i].frame) << spans << " " << i;
            EXPECT_EQ(plain.executed[i].d1, spanned.executed[i].d1) << spans << " " << i;
        }
        EXPECT_EQ(plain.PendingMidiEvents(), spanned.PendingMidiEvents());
    }
}

TEST_F(Framework, HostCallsAndAccumulatingProcess)
{
    TestEffect e(FakeHost);
    AEffect* a = e.getAeffect();
    e.setParameterAutomated(1, 0.75f);
    e.beginEdit(1);
    e.endEdit(1);
    e.masterIdle();
    // FakeHost answers 0, which must come out as a null pointer.
    EXPECT_EQ(e.getTimeInfo(kVstTransportPlaying), nullptr);
    ASSERT_GE(log.calls.size(), 5u);
    // This being the first entry also means that constructing the effect made no host call.
    EXPECT_EQ(log.calls[0], std::make_pair((VstInt32)audioMasterAutomate, (VstInt32)1));
    EXPECT_EQ(log.automated[0], 0.75f);
    EXPECT_EQ(log.calls[1].first, audioMasterBeginEdit);
    EXPECT_EQ(log.calls[2].first, audioMasterEndEdit);
    EXPECT_EQ(log.calls[3].first, audioMasterIdle);
    EXPECT_EQ(log.calls[4].first, audioMasterGetTime);

    // process adds the replacing output to what is there, also over several scratch slices.
    std::vector<float> buf(6 * 600, 1.0f);
    float* outs[6];
    for (int c = 0; c < 6; ++c)
        outs[c] = buf.data() + c * 600;
    a->process(a, nullptr, outs, 600);
    // 1 + 0.25 is exact in a float. A frame skipped between slices would stay 1, and one added
    // twice would be 1.5.
    for (float v : buf)
        ASSERT_EQ(v, 1.25f);
}

TEST_F(Framework, DispatcherRefusesBadHostValues)
{
    TestEffect e(FakeHost);
    AEffect* a = e.getAeffect();
    a->dispatcher(a, effSetSampleRate, 0, 0, nullptr, 48000.0f);
    a->dispatcher(a, effSetSampleRate, 0, 0, nullptr, -1.0f);
    a->dispatcher(a, effSetSampleRate, 0, 0, nullptr, std::numeric_limits<float>::quiet_NaN());
    // The last good value survives the negative one and the NaN, which no plain comparison with 0
    // finds true.
    EXPECT_EQ(e.getSampleRate(), 48000.0f);
    a->dispatcher(a, effSetBlockSize, 0, 512, nullptr, 0);
    a->dispatcher(a, effSetBlockSize, 0, -5, nullptr, 0);
    EXPECT_EQ(e.getBlockSize(), 512);
    EXPECT_EQ(a->dispatcher(a, effSetChunk, 0, -1, e.programs, 0), 0);
    EXPECT_EQ(a->dispatcher(a, effSetChunk, 0, 4, nullptr, 0), 0);
    EXPECT_EQ(a->dispatcher(a, effGetChunk, 0, 0, nullptr, 0), 0);
    void* data = nullptr;
    // The preset chunk of TestEffect is one float, so 4 bytes.
    EXPECT_EQ(a->dispatcher(a, effGetChunk, 1, 0, &data, 0), 4);
    EXPECT_NE(data, nullptr);
    EXPECT_EQ(a->dispatcher(a, effProcessEvents, 0, 0, nullptr, 0), 0);
    // No editor: editor opcodes answer 0.
    ERect* rect = reinterpret_cast<ERect*>(1);
    EXPECT_EQ(a->dispatcher(a, effEditGetRect, 0, 0, &rect, 0), 0);
    EXPECT_EQ(a->dispatcher(a, effEditOpen, 0, 0, nullptr, 0), 0);
    EXPECT_EQ(a->dispatcher(a, 9999, 0, 0, nullptr, 0), 0);
}

// Builds a bank image: a 160-byte header, then the chunk. The default claimedSize stands for the
// true chunk size; another value makes the header disagree with the data.
std::vector<unsigned char> BankImage(VstInt32 id, VstInt32 version, const void* chunk, uint32_t chunkSize,
                                     bool reversedMagic = false, uint32_t claimedSize = 0xFFFFFFFF)
{
    std::vector<unsigned char> img(160 + chunkSize, 0);
    auto put = [&](size_t at, uint32_t v) {
        // High byte first, whatever the machine's own byte order is.
        img[at] = (unsigned char)(v >> 24);
        img[at + 1] = (unsigned char)(v >> 16);
        img[at + 2] = (unsigned char)(v >> 8);
        img[at + 3] = (unsigned char)v;
    };
    // Reversing the value before it is written puts the magic's four bytes into the image in the
    // opposite order.
    put(0, reversedMagic ? ByteSwap32((uint32_t)cMagic) : (uint32_t)cMagic);
    put(8, (uint32_t)chunkBankMagic);
    put(12, (uint32_t)version);
    put(16, (uint32_t)id);
    put(20, 1);
    put(24, 8);
    // The size of the chunk stands right before it. Bytes 4 to 7 stay zero, and the loader still
    // has to take the image.
    put(156, claimedSize == 0xFFFFFFFF ? chunkSize : claimedSize);
    // The chunk keeps the machine's own byte order, since setChunk copies it back unchanged.
    std::memcpy(img.data() + 160, chunk, chunkSize);
    return img;
}

const std::vector<unsigned char>* gResource = nullptr;
bool FindTestResource(const char* type, int id, const void** data, size_t* size)
{
    // Answers for one type and number only, so asking for 104 below shows a resource that isn't
    // found.
    if (!gResource || std::strcmp(type, "PRESETS") != 0 || id != 101)
        return false;
    *data = gResource->data();
    *size = gResource->size();
    return true;
}

TEST_F(Framework, FactoryBankHeaderChecks)
{
    TestEffect e(FakeHost);
    Program bank[8];
    for (int i = 0; i < 8; ++i) {
        bank[i].value = (float)i;
        TestEffect::CopyName(bank[i].name, ("Prog " + std::to_string(i)).c_str());
    }
    const VstInt32 id = VstFourCC('t', 'e', 's', 't');
    // The bank is 224 bytes. A claim of 225 runs past the end of the image; 220 fits inside it,
    // but setChunk refuses any size except 224.
    struct {
        const char* what;
        std::vector<unsigned char> image;
        bool taken;
    } cases[] = {
        {"good", BankImage(id, 1, bank, sizeof bank), true},
        {"reversed magic", BankImage(id, 1, bank, sizeof bank, true), true},
        {"other ID", BankImage(VstFourCC('x', 'x', 'x', 'x'), 1, bank, sizeof bank), false},
        {"other version", BankImage(id, 2, bank, sizeof bank), false},
        {"chunk size past the image", BankImage(id, 1, bank, sizeof bank, false, sizeof bank + 1), false},
        {"chunk size the plug-in refuses", BankImage(id, 1, bank, sizeof bank, false, sizeof bank - 4), false},
    };
    for (auto& c : cases) {
        // A new effect for each case, so names from an image taken earlier can't hide a refusal.
        // The last program's name shows that the copy reached the end of the bank.
        TestEffect t(FakeHost);
        EXPECT_EQ(t.LoadFactoryBankImage(c.image.data(), c.image.size()), c.taken) << c.what;
        EXPECT_EQ(std::string(t.programs[7].name), c.taken ? "Prog 7" : "--------") << c.what;
    }
    auto bad = BankImage(id, 1, bank, sizeof bank);
    // Damages the second magic value only; the first one still matches.
    bad[8] = 'X';
    EXPECT_FALSE(e.LoadFactoryBankImage(bad.data(), bad.size()));
    // Shorter than the header, so the size has to be checked before the fields are read.
    EXPECT_FALSE(e.LoadFactoryBankImage(bad.data(), 100));
    EXPECT_FALSE(e.LoadFactoryBankImage(nullptr, 0));

    // Through the resource finder.
    auto good = BankImage(id, 1, bank, sizeof bank);
    gResource = &good;
    KovaSetResourceFinder(FindTestResource);
    EXPECT_TRUE(e.LoadFactoryBank(101));
    EXPECT_FALSE(e.LoadFactoryBank(104));
    // Cleared while good is still alive, because the finder hands out pointers into it.
    KovaSetResourceFinder(nullptr);
    gResource = nullptr;
    EXPECT_STREQ(e.programs[3].name, "Prog 3");
}

TEST_F(Framework, BaseFolderLosesOneTrailingSeparator)
{
    // Either kind of slash is dropped, but only one: two backslashes become one, and an empty
    // folder stays empty.
    struct {
        const char* stored;
        const char* folder;
    } cases[] = {{"C:\\Kova\\", "C:\\Kova"}, {"C:\\Kova/", "C:\\Kova"}, {"C:\\Kova", "C:\\Kova"}, {"", ""},
                 {"\\\\", "\\"}};
    // Static, because the reader is a lambda without captures and can reach only such a variable.
    static const char* current = nullptr;
    KovaSetBaseFolderReader([](char* buf, size_t cap) { CopyText(buf, cap, current); });
    for (auto& c : cases) {
        current = c.stored;
        TestEffect e(FakeHost);
        e.ReadBaseFolder();
        EXPECT_STREQ(e.GetBaseFolder(), c.folder) << c.stored;
    }
    // The reader is global, so leaving it set would change what later tests read.
    KovaSetBaseFolderReader(nullptr);
}

TEST(ByteSwap, ReversesBytes)
{
    // The bytes 31 36 63 78 come out as 78 63 36 31. Swapping twice gives back the original, so
    // one function serves both directions.
    EXPECT_EQ(ByteSwap32(0x31366378u), 0x78633631u);
    EXPECT_EQ(ByteSwap32(ByteSwap32(0xA1B2C3D4u)), 0xA1B2C3D4u);
}

} // namespace
