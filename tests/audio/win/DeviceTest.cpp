// The output devices under wine: our ASIO host layer with the test driver (a COM server
// registered in the prefix), the reopen path, device errors, and MIDI through the driver callback.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/win/UiSeam.h"
#include "host/engine/Audio.h"
#include "host/engine/AudioDevice.h"
#include "host/engine/HostTime.h"
#include "host/engine/Lame.h"
#include "host/engine/MidiEngine.h"
#include "host/engine/Plugin.h"
#include "host/engine/SampleConvert.h"
#include "host/engine/win/AudioDeviceWin.h"
#include "host/engine/win/MidiInWin.h"
#include "host/engine/win/Settings.h"
#include "host/model/Instrument.h"
#include "tests/audio/asio-driver/TestAsioDriver.h"

namespace {

// Opens the engine's audio device on the test driver and on waveOut and checks the blocks,
// settings and messages that result. The Devices fixture resets the driver's settings and the
// stored AudioSettings, collects message boxes and installs PatternRender; a test then opens the
// device, waits on a counter that another thread raises and reads the bytes the driver kept. The
// driver's state is shared by the whole process and its counters run on between tests, so tests
// compare them with a value taken beforehand. MIDI input and waveOut dropouts get their own
// threads and helpers further down.
std::string DriverPath()
{
    char exe[MAX_PATH] = "";
    GetModuleFileNameA(nullptr, exe, MAX_PATH);
    std::string path = exe;
    // Keeps the trailing separator. With no separator, npos + 1 wraps to 0 and the path becomes
    // the bare DLL name.
    path = path.substr(0, path.find_last_of("\\/") + 1);
    return path + "kova_test_asio.dll";
}

// Writes one string value, creating the key if needed; a null name sets the key's default value. A
// failed ASSERT leaves only this function, so the caller goes on.
void SetString(HKEY root, const char* key, const char* name, const char* value)
{
    HKEY k;
    ASSERT_EQ(RegCreateKeyExA(root, key, 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr), ERROR_SUCCESS) << key;
    // The size of a REG_SZ value includes the terminating zero, hence the + 1.
    RegSetValueExA(k, name, 0, REG_SZ, (const BYTE*)value, (DWORD)std::strlen(value) + 1);
    RegCloseKey(k);
}

// Registers the test driver (once per process, before the driver list is first read) and
// returns its shared state.
TestAsioState* Driver()
{
    static TestAsioState* state = nullptr;
    if (!state) {
        const std::string dll = DriverPath();
        SetString(HKEY_LOCAL_MACHINE, "SOFTWARE\\ASIO\\" TEST_ASIO_NAME, "CLSID", TEST_ASIO_CLSID_TEXT);
        SetString(HKEY_LOCAL_MACHINE, "SOFTWARE\\ASIO\\" TEST_ASIO_NAME, "Description", "test driver");
        // COM finds the server through this key's default value. It is the same file loaded below,
        // so the host's driver and the tests share one module and one state.
        SetString(HKEY_CLASSES_ROOT, "CLSID\\" TEST_ASIO_CLSID_TEXT "\\InprocServer32", nullptr, dll.c_str());
        SetString(HKEY_CLASSES_ROOT, "CLSID\\" TEST_ASIO_CLSID_TEXT "\\InprocServer32", "ThreadingModel", "Both");
        // Never freed, so the state and its counters stay valid until the process ends.
        HMODULE module = LoadLibraryA(dll.c_str());
        // state stays null here, so the next call tries again and the fixture's ASSERT reports the
        // path.
        if (!module)
            return nullptr;
        auto get = (TestAsioStateFn)(void*)GetProcAddress(module, "TestAsioStateGet");
        state = get ? get() : nullptr;
    }
    return state;
}

// Answers UI requests without showing anything, so a message box can't block the run, and keeps
// the texts for the tests. Message boxes get IDOK; dialogs, menus and file dialogs get 0 or false.
struct Messages : IUiAnswerer {
    std::vector<std::string> texts, captions;
    UINT lastType = 0;
    int OnMessageBox(HWND, const char* text, const char* caption, UINT type) override
    {
        texts.push_back(text);
        captions.push_back(caption);
        lastType = type;
        return IDOK;
    }
    INT_PTR OnDialog(HINSTANCE, const char*, HWND, DLGPROC, LPARAM) override { return 0; }
    int OnPopupMenu(HMENU, UINT, int, int, HWND) override { return 0; }
    bool OnFileDialog(OPENFILENAMEA*, bool) override { return false; }
};

// Waits, up to 10 s, until a counter another thread raises reaches count.
bool WaitCount(const std::atomic<int>& counter, int count)
{
    for (int i = 0; i < 1000 && counter.load() < count; ++i)
        Sleep(10);
    // Reads the counter once more, so a rise during the last Sleep still counts.
    return counter.load() >= count;
}

// A ramp that repeats every 50 frames, from -25/26 at f = 0 through 0 at f = 25 to 24/26 at f =
// 49. It stays inside -1..1, so no conversion has to clip.
float LeftAt(int f) { return (float)((f % 50) - 25) / 26.0f; }
float RightAt(int f) { return -0.75f * LeftAt(f); }

// Starts at frame 0 in each block, so all blocks of one size are identical and a test can compare
// any kept block with the same expected bytes.
void PatternRender(CAudio* a)
{
    for (int f = 0; f < a->blockSize; ++f) {
        a->outputBus[0][f] = LeftAt(f);
        a->outputBus[1][f] = RightAt(f);
    }
}

// The pattern, fed to the recorder as the render feeds it.
void RecordedPatternRender(CAudio* a)
{
    PatternRender(a);
    // Null until a test calls EnsureRecorder; the acquire load makes the recorder's contents
    // visible to the device thread that runs this.
    CLame* rec = a->recorder.load(std::memory_order_acquire);
    if (rec && rec->IsRecording())
        rec->PushBlock(a->outputBus[0], a->outputBus[1], a->blockSize);
}

// Returns an empty vector when the file can't be opened, so callers check the size before reading
// fields.
std::vector<uint8_t> FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Needs at + 4 <= b.size(). The copy allows offsets that aren't a multiple of 4, such as 42.
uint32_t Le32At(const std::vector<uint8_t>& b, size_t at)
{
    uint32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

// A stub plug-in that logs, in order, the three opcodes by which a host announces rate, block size
// and on/off. effect.object points back to this object, so it must not be copied or moved.
struct LoggingEffect {
    AEffect effect{};
    std::vector<std::pair<int, double>> calls; // opcode and value (the float option for effSetSampleRate)
    LoggingEffect()
    {
        effect.magic = kEffectMagic;
        // A lambda without captures, as the field is a plain function pointer; the object comes
        // back through e->object.
        effect.dispatcher = [](AEffect* e, VstInt32 op, VstInt32, VstIntPtr value, void*, float opt) -> VstIntPtr {
            auto* self = static_cast<LoggingEffect*>(e->object);
            if (op == effMainsChanged || op == effSetSampleRate || op == effSetBlockSize)
                self->calls.push_back({op, op == effSetSampleRate ? (double)opt : (double)value});
            return 0;
        };
        effect.setParameter = [](AEffect*, VstInt32, float) {};
        effect.getParameter = [](AEffect*, VstInt32) { return 0.0f; };
        effect.numOutputs = 2;
        effect.flags = effFlagsIsSynth | effFlagsCanReplacing;
        effect.object = this;
    }
};

// Gives each test a fresh CAudio with its own output bus, the stored settings and the driver's
// answers at known values. Counters in state are not reset, and minSize, maxSize and startResult
// keep their defaults.
class Devices : public ::testing::Test {
protected:
    void SetUp() override
    {
        state = Driver();
        ASSERT_NE(state, nullptr) << "test driver " << DriverPath();
        previous = UiSetAnswerer(&messages);
        bus[0] = left.data();
        bus[1] = right.data();
        audio.outputBus = bus;
        SetDeviceBlockRender(PatternRender);
        SettingsWriteString("AudioSettings", "OutputDevice", TEST_ASIO_NAME);
        SettingsWriteString("AudioSettings", "MidiInDevice", "OFF");
        // Deliberately unlike the driver's 256 frames and 48000 Hz, so blockSize and sampleRate
        // show whether ASIO or the stored waveOut settings were used.
        SettingsWriteInt("AudioSettings", "BufferSize", 2048);
        SettingsWriteInt("AudioSettings", "SampleRate", 44100);
        state->inputs = 2;
        state->outputs = 4;
        state->preferredSize = 256;
        state->sampleRate = 48000.0;
        state->sampleType = ASIOSTInt32LSB;
        state->initResult = 1;
    }
    void TearDown() override
    {
        // Closed first, while the render function, the bus and the message list are still in
        // place.
        audio.CloseDevice();
        SetDeviceBlockRender(nullptr);
        UiSetAnswerer(previous);
    }
    bool WaitCallbacks(int count) { return WaitCount(state->callbacks, count); }

    TestAsioState* state = nullptr;
    Messages messages;
    IUiAnswerer* previous = nullptr;
    // Declared before audio, so they are destroyed after it and outputBus never points at freed
    // memory during its destructor.
    std::vector<float> left = std::vector<float>(kMaxBlockFrames), right = std::vector<float>(kMaxBlockFrames);
    float* bus[2] = {};
    CAudio audio;
};

} // namespace

TEST_F(Devices, AsioDriverIsListedByItsExactName)
{
    EXPECT_TRUE(IsAsioDriverName(TEST_ASIO_NAME));
    EXPECT_FALSE(IsAsioDriverName("kova test asio"));
    EXPECT_FALSE(IsAsioDriverName(""));

    // The settings dialog's list: the waveOut devices, then the ASIO drivers.
    HWND parent = CreateWindowA("STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(parent, nullptr);
    CreateWindowA("COMBOBOX", "", WS_CHILD | CBS_DROPDOWNLIST, 0, 0, 10, 100, parent, (HMENU)(INT_PTR)1001, nullptr,
                  nullptr);
    FillAudioDeviceCombo(parent, 1001);
    const LRESULT count = SendDlgItemMessageA(parent, 1001, CB_GETCOUNT, 0, 0);
    // Holds only when the test driver is the one ASIO driver registered; with one waveOut device
    // the count is 2 and the driver sits at index 1.
    ASSERT_EQ(count, (LRESULT)waveOutGetNumDevs() + 1);
    char last[64] = "";
    SendDlgItemMessageA(parent, 1001, CB_GETLBTEXT, (WPARAM)(count - 1), (LPARAM)last);
    EXPECT_STREQ(last, TEST_ASIO_NAME);
    DestroyWindow(parent);
}

TEST_F(Devices, AsioTakesTheDriversBlockSizeAndRateAndTellsThePlugins)
{
    CInstrument* strip = new CInstrument;
    LoggingEffect effect;
    // Attaches the stub by hand in place of a loaded plug-in, so the device's notices land in
    // effect.calls.
    strip->plugin->effect = &effect.effect;
    strip->plugin->loaded = 1;
    audio.instruments.push_back(strip);

    const int before = state->callbacks.load();
    ASSERT_TRUE(audio.OpenDevice());
    EXPECT_TRUE(messages.texts.empty());
    EXPECT_EQ(audio.asioOpen, 1);
    EXPECT_EQ(audio.running, 1);
    EXPECT_EQ(audio.blockSize, 256);
    EXPECT_EQ(audio.sampleRate, 48000);
    // A count above 0 would mean the open had left the render suspended.
    EXPECT_EQ(audio.suspendCount.load(), 0);
    EXPECT_TRUE(WaitCallbacks(before + 4));
    EXPECT_EQ(state->createdSize, 256);
    // Outputs 0 and 1 only: no input buffers, no further outputs.
    ASSERT_EQ(state->createdChannels, 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(state->createdIsInput[i], 0);
        EXPECT_EQ(state->createdChannel[i], i);
    }
    // The order is part of the check: the plug-in is switched off before its rate and block size
    // change and switched on after both.
    const std::vector<std::pair<int, double>> expect = {
        {effMainsChanged, 0}, {effSetSampleRate, 48000.0}, {effSetBlockSize, 256}, {effMainsChanged, 1}};
    EXPECT_EQ(effect.calls, expect);

    // A reopen with another rate and size tells the plug-in again.
    audio.CloseDevice();
    const int released = state->released.load();
    EXPECT_EQ(audio.asioOpen, 0);
    EXPECT_GE(released, 1);
    // Cleared after CloseDevice, so only the calls of the second open are compared.
    effect.calls.clear();
    state->preferredSize = 512;
    state->sampleRate = 96000.0;
    ASSERT_TRUE(audio.OpenDevice());
    const std::vector<std::pair<int, double>> again = {
        {effMainsChanged, 0}, {effSetSampleRate, 96000.0}, {effSetBlockSize, 512}, {effMainsChanged, 1}};
    EXPECT_EQ(effect.calls, again);
    EXPECT_EQ(audio.blockSize, 512);

    audio.CloseDevice();
    // effect is a local and strip is deleted here, while TearDown calls CloseDevice again later;
    // both must be out of the engine by then.
    audio.instruments.clear();
    strip->plugin->effect = nullptr;
    strip->plugin->loaded = 0;
    delete strip;
}

// The device reopens at another rate while a take records: the take ends before the render
// resumes, its file whole at the rate it was recorded at, and the user is told; at the same rate
// a take goes on.
TEST_F(Devices, ALiveTakeEndsWhenTheDeviceReopensAtAnotherRate)
{
    // Replaces the fixture's render with one that also feeds the recorder; TearDown removes it.
    SetDeviceBlockRender(RecordedPatternRender);
    ASSERT_TRUE(audio.OpenDevice());
    ASSERT_EQ(audio.sampleRate, 48000);
    char folder[MAX_PATH];
    GetTempPathA(MAX_PATH, folder);
    const std::string path = std::string(folder) + "kova-rate-take.wav", again = std::string(folder) + "kova-rate-again.wav";
    DeleteFileA(path.c_str());
    CLame* rec = EnsureRecorder(&audio);
    ASSERT_EQ(rec->OpenLive(path.c_str(), audio.sampleRate), 0);
    // 40 blocks of 256 frames, about 213 ms of sound at 48000 Hz, go to the recorder before the
    // rate changes.
    ASSERT_TRUE(WaitCallbacks(state->callbacks.load() + 40));
    rec->Pump();
    messages.texts.clear();
    state->sampleRate = 96000.0;
    // No CloseDevice before it: this is the reopen path, with the old device still running and the
    // take still open.
    ASSERT_TRUE(audio.OpenDevice());
    EXPECT_EQ(audio.sampleRate, 96000);
    EXPECT_FALSE(rec->IsRecording());
    std::vector<uint8_t> wav = FileBytes(path);
    // A 46-byte header, then 4 bytes for each 16-bit stereo frame: 46 + 40 * 256 * 4 = 41006. The
    // strict check also covers the reads at 4, 24 and 42 below.
    ASSERT_GT(wav.size(), 46u + 40u * 256u * 4u);
    // The RIFF size leaves out its own 8-byte chunk header.
    EXPECT_EQ(Le32At(wav, 4), wav.size() - 8);
    EXPECT_EQ(Le32At(wav, 24), 48000u);
    // With an 18-byte fmt chunk the data chunk's size sits at 12 + 8 + 18 + 4 = 42 and the samples
    // start at 46.
    EXPECT_EQ(Le32At(wav, 42), wav.size() - 46);
    ASSERT_EQ(messages.texts.size(), 1u);
    EXPECT_NE(messages.texts[0].find(path), std::string::npos) << messages.texts[0];
    EXPECT_EQ(audio.suspendCount.load(), 0);

    // The second take starts at 96000 Hz and the driver's rate stays there, so the next reopen has
    // no reason to end it.
    ASSERT_EQ(rec->OpenLive(again.c_str(), audio.sampleRate), 0);
    ASSERT_TRUE(audio.OpenDevice());
    EXPECT_TRUE(rec->IsRecording());
    EXPECT_TRUE(rec->Finish());
    audio.CloseDevice();
    // After CloseDevice, and with the pointer swapped for null first, so nothing can reach the
    // recorder through audio once it is deleted.
    delete audio.recorder.exchange(nullptr);
    DeleteFileA(path.c_str());
    DeleteFileA(again.c_str());
}

TEST_F(Devices, EverySampleTypeIsConvertedOnOutputsZeroAndOne)
{
    const int32_t types[] = {ASIOSTInt16LSB,   ASIOSTInt24LSB,   ASIOSTInt32LSB,   ASIOSTFloat32LSB, ASIOSTFloat64LSB,
                             ASIOSTInt32LSB16, ASIOSTInt32LSB18, ASIOSTInt32LSB20, ASIOSTInt32LSB24, ASIOSTInt16MSB,
                             ASIOSTInt24MSB,   ASIOSTInt32MSB,   ASIOSTFloat32MSB, ASIOSTFloat64MSB, ASIOSTInt32MSB16,
                             ASIOSTInt32MSB18, ASIOSTInt32MSB20, ASIOSTInt32MSB24};
    const int frames = 256;
    std::vector<float> l(frames), r(frames);
    for (int f = 0; f < frames; ++f) {
        l[f] = LeftAt(f);
        r[f] = RightAt(f);
    }
    for (int32_t type : types) {
        SCOPED_TRACE(type);
        state->sampleType = type;
        const int before = state->callbacks.load();
        ASSERT_TRUE(audio.OpenDevice());
        // Two blocks are compared below; the third callback makes sure the second has been copied,
        // as the driver raises its counter before it copies.
        ASSERT_TRUE(WaitCallbacks(before + 3));
        audio.CloseDevice();
        const int bytes = AsioSampleBytes(type);
        std::vector<uint8_t> expectLeft((size_t)frames * bytes), expectRight((size_t)frames * bytes);
        // The expected bytes come from the engine's own converter, so this checks the type,
        // channel and layout that reach the driver, not the converter's arithmetic.
        ConvertForAsioType(type, l.data(), expectLeft.data(), frames);
        ConvertForAsioType(type, r.data(), expectRight.data(), frames);
        ASSERT_EQ(state->createdChannels, 2);
        // Both halves of the double buffer, each a whole block.
        ASSERT_GE(state->keptBytes[0], 2 * frames * bytes);
        ASSERT_GE(state->keptBytes[1], 2 * frames * bytes);
        // The driver starts with half 0 and appends block by block, so half 1 follows at frames *
        // bytes, for example at byte 512 for a 2-byte type.
        for (int half = 0; half < 2; ++half) {
            EXPECT_EQ(std::memcmp(state->kept[0] + half * frames * bytes, expectLeft.data(), expectLeft.size()), 0);
            EXPECT_EQ(std::memcmp(state->kept[1] + half * frames * bytes, expectRight.data(), expectRight.size()), 0);
        }
    }
}

TEST_F(Devices, RefusedDriversFallBackToWaveOutWithTheAsioMessage)
{
    struct Case {
        const char* name;
        int outputs;
        int preferred;
        double rate;
        int initResult;
    };
    // Each row spoils a single answer of the driver and keeps the others good, so a failure points
    // at one check.
    const Case cases[] = {
        {"one output", 1, 256, 48000.0, 1},
        {"block above 16384 frames", 2, 32768, 48000.0, 1},
        {"no block", 2, 0, 48000.0, 1},
        {"no rate", 2, 256, 0.0, 1},
        {"init refused", 2, 256, 48000.0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.texts.clear();
        messages.captions.clear();
        state->outputs = c.outputs;
        state->preferredSize = c.preferred;
        state->sampleRate = c.rate;
        state->initResult = c.initResult;
        const int created = state->created.load();
        // The result isn't checked, as it depends on whether this machine has a waveOut device to
        // fall back to.
        audio.OpenDevice();
        EXPECT_EQ(audio.asioOpen, 0);
        // The driver counts successful createBuffers calls, so an unchanged value means that no
        // buffers were made for the refused driver.
        EXPECT_EQ(state->created.load(), created);
        ASSERT_GE(messages.texts.size(), 1u);
        EXPECT_EQ(messages.texts[0], "Impossible d'ouvrir le driver ASIO: " TEST_ASIO_NAME);
        EXPECT_EQ(messages.captions[0], "KOVABOX");
        // lastType belongs to the latest box, so when waveOut fails too this checks the flag on
        // its message.
        EXPECT_EQ(messages.lastType & MB_TOPMOST, (UINT)MB_TOPMOST);
        // waveOut at the stored settings (the wave mapper), or its own message when this
        // machine has no output.
        if (messages.texts.size() == 1) {
            EXPECT_NE(audio.waveOut, nullptr);
            EXPECT_EQ(audio.blockSize, 2048);
            EXPECT_EQ(audio.sampleRate, 44100);
        }
        EXPECT_EQ(audio.suspendCount.load(), 0);
        audio.CloseDevice();
    }
}

TEST_F(Devices, AFailedOpenLeavesTheEngineAbleToRender)
{
    SettingsWriteString("AudioSettings", "OutputDevice", "");
    // Too large a block, so the open fails whether or not the machine has a sound device.
    SettingsWriteInt("AudioSettings", "BufferSize", 20000);
    EXPECT_FALSE(audio.OpenDevice());
    ASSERT_EQ(messages.texts.size(), 1u);
    EXPECT_EQ(messages.texts[0], "Impossible d'ouvrir le driver: ");
    EXPECT_EQ(messages.captions[0], "KOVABOX");
    EXPECT_EQ(audio.suspendCount.load(), 0);
    EXPECT_EQ(audio.waveOut, nullptr);
    // The failed open must have undone its suspend, or the render could not begin a block. A
    // successful begin is paired with EndRenderBlock.
    EXPECT_TRUE(audio.BeginRenderBlock());
    audio.EndRenderBlock();
    // The other end of the range: a size of 0 has to fail too and leave nothing suspended.
    SettingsWriteInt("AudioSettings", "BufferSize", 0);
    EXPECT_FALSE(audio.OpenDevice());
    EXPECT_EQ(audio.suspendCount.load(), 0);
}

TEST_F(Devices, OfflineRenderKeepsTheAsioCallbackSilent)
{
    ASSERT_TRUE(audio.OpenDevice());
    ASSERT_TRUE(WaitCallbacks(state->callbacks.load() + 2));
    audio.offlineRender = 1;
    // A callback may already be past the flag when it is set. At 5 ms a block, 50 ms lets it
    // finish, so the blocks after it are rendered with the flag on.
    Sleep(50);
    const int from = state->callbacks.load();
    ASSERT_TRUE(WaitCallbacks(from + 3));
    // Taken before the flag is cleared, since the blocks after that may hold the pattern again.
    const int kept = state->keptBytes[0];
    audio.offlineRender = 0;
    audio.CloseDevice();
    // The last block kept during the offline render is silence (zeros), neither the pattern nor
    // what the driver's buffer held before.
    const int block = 256 * AsioSampleBytes(state->sampleType);
    ASSERT_GE(kept, block);
    // A full recording would no longer take new blocks, and the last one kept could then predate
    // the offline render. The 1024-byte blocks here leave room for 64.
    ASSERT_LT(kept, TestAsioState::kKeep);
    const uint8_t* last = state->kept[0] + kept - block;
    for (int i = 0; i < block; ++i)
        ASSERT_EQ(last[i], 0) << i;
}

namespace {
// Written only by the feeder thread, which the test joins before it restores the normal time
// source, so it needs no lock.
uint32_t fakeNow = 0;
uint32_t FakeTime() { return fakeNow; }

// The driver's thread, with timed messages: a note-on, a long message (ignored) and a note-off
// just after the millisecond clock wrapped.
DWORD WINAPI FeedMidi(void*)
{
    fakeNow = 0xFFFFFFF0u;
    // Packed from the low byte up: status 0x90 (note-on), note 0x3C, velocity 0x64.
    MidiInCallback(nullptr, MIM_DATA, 0, 0x00643C90, 10);
    MidiInCallback(nullptr, MIM_LONGDATA, 0, 0x00643C90, 11);
    // 0xFFFFFFF0 to 0x10 is 32 ms across the wrap, which only unsigned arithmetic gets right.
    fakeNow = 0x10u;
    MidiInCallback(nullptr, MIM_DATA, 0, 0x00003C80, 12);
    return 0;
}
} // namespace

TEST_F(Devices, MidiFromTheDriverCallbackReachesTheStrip)
{
    CInstrument* strip = new CInstrument;
    LoggingEffect effect;
    strip->plugin->effect = &effect.effect;
    strip->plugin->loaded = 1;
    strip->midiInChannel = 2;
    audio.instruments.push_back(strip);
    MidiInMessage drain;
    // Empties the queue of anything left by earlier code, so that the count of 2 below is exact.
    while (PopMidiInMessage(drain)) {
    }
    EnableMidiInQueue(true);
    SetHostTimeSource(FakeTime);
    // A separate thread, because the real callback also arrives on a thread other than the one
    // that reads the queue.
    HANDLE thread = CreateThread(nullptr, 0, FeedMidi, nullptr, 0, nullptr);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    SetHostTimeSource(nullptr);
    audio.ProcessMidiInput();
    // Two of the three messages: the long one must not take a place in the queue.
    ASSERT_EQ(strip->plugin->liveEvents.size(), 2u);
    // At this stage deltaFrames carries the arrival time in milliseconds; LiveEventOffset turns it
    // into a frame position below.
    EXPECT_EQ((uint32_t)strip->plugin->liveEvents[0].deltaFrames, 0xFFFFFFF0u);
    EXPECT_EQ((uint8_t)strip->plugin->liveEvents[0].midiData[0], 0x90);
    EXPECT_EQ(strip->plugin->liveEvents[0].midiData[2], 0x64);
    EXPECT_EQ(strip->plugin->liveEvents[1].midiData[2], 0);
    // Placed in a 1024-frame block at 48 kHz built at 0x20: 0x20 - 0xFFFFFFF0 = 48 ms ago, older
    // than the block (frame 0); the note-off 16 ms ago.
    EXPECT_EQ(LiveEventOffset(0x20u, (uint32_t)strip->plugin->liveEvents[0].deltaFrames, 1024, 48000), 0);
    // 16 ms * 48 frames = 768 frames before the end of the block, so frame 256.
    EXPECT_EQ(LiveEventOffset(0x20u, (uint32_t)strip->plugin->liveEvents[1].deltaFrames, 1024, 48000), 1024 - 768);
    audio.instruments.clear();
    strip->plugin->effect = nullptr;
    strip->plugin->loaded = 0;
    delete strip;
}

namespace {
std::atomic<int> rendered{0};
// -1 matches no block, as rendered counts up from 0, so nothing stalls until the test picks a
// number.
std::atomic<int> stallAt{-1};

// The pattern, and once, at block stallAt, a render that takes far longer than the queued sound.
void StallingRender(CAudio* a)
{
    PatternRender(a);
    // fetch_add returns the count before the rise, so just one block, the one with index stallAt,
    // sleeps. The 1000 ms far exceed the 232 ms queued.
    if (rendered.fetch_add(1) == stallAt.load())
        Sleep(1000);
}

bool WaitRendered(int count) { return WaitCount(rendered, count); }
} // namespace

// The waveOut worker counts the times the device ran dry: never while the render keeps up, once
// for a render that stalls for longer than the five queued buffers last.
TEST(WaveOutDropouts, CountedOnlyWhenTheDeviceRanDry)
{
    if (waveOutGetNumDevs() == 0)
        GTEST_SKIP() << "no waveOut device";
    SettingsWriteString("AudioSettings", "OutputDevice", "");
    SettingsWriteString("AudioSettings", "MidiInDevice", "OFF");
    SettingsWriteInt("AudioSettings", "BufferSize", 2048);
    SettingsWriteInt("AudioSettings", "SampleRate", 44100);
    static CAudio audio; // the worker thread lives until the process ends
    audio.AllocateOutputBus();
    SetDeviceBlockRender(StallingRender);
    audio.Start();
    ASSERT_NE(audio.waveOut, nullptr);
    // The first buffers play their long silence (1.9 s), then 46 ms blocks, 232 ms queued.
    ASSERT_TRUE(WaitRendered(40));
    EXPECT_EQ(audio.dropouts.load(), 0u);
    // Two blocks ahead, so the worker hasn't passed that index by the time it is stored; a missed
    // index would never stall.
    stallAt.store(rendered.load() + 2);
    // Goes on for many blocks after the stall, so a worker that counted the same gap again while
    // refilling would show more than 1.
    ASSERT_TRUE(WaitRendered(stallAt.load() + 20));
    EXPECT_EQ(audio.dropouts.load(), 1u);
    audio.CloseDevice();
    SetDeviceBlockRender(nullptr);
}
