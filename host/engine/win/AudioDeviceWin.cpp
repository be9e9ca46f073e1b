/*
 * Plays the engine's output through waveOut or an ASIO driver. With waveOut, each finished buffer
 * signals an event, and a worker thread wakes to render and queue the next blocks. With ASIO, the
 * driver's own callback renders straight into the driver's buffers. OpenDevice holds the render
 * off, closes the old device, tries ASIO when the saved name is an ASIO driver and otherwise, or
 * after a failure, opens waveOut. Closing relies on one order: first withdraw the permission to
 * render, then wait for the busy flag, and only then release buffers.
 */
#include "host/engine/win/AudioDeviceWin.h"

#include <mmsystem.h>
#include <mmddk.h>

#include <atomic>
#include <chrono>
#include <cstring>

#include "common/BoundedText.h"
#include "common/win/UiSeam.h"
#include "host/engine/Audio.h"
#include "host/engine/Lame.h"
#include "host/engine/AudioDevice.h"
#include "host/engine/SampleConvert.h"
#include "host/engine/win/Settings.h"
#include "host/engine/win/GlobalsWin.h"
#include "host/engine/win/TextWin.h"
#include "sdk/asio/win/Asio.h"

namespace {

constexpr int kWaveBuffers = 5;
// Four bytes per frame, two channels of 16 bits. The size is that of the largest block, so a
// change of block size needs no new buffers.
constexpr DWORD kWaveBufferBytes = kMaxBlockFrames * 4;

// Resets itself when the worker wakes. Several finished buffers may merge into one signal, which
// is why FillWaveOutBuffers looks at all headers on each wake.
HANDLE audioBufferEvent = nullptr;
// Set by the worker while it fills buffers; CloseDevice waits for it to clear.
std::atomic<uint8_t> fillBusy{0};
// A waveOut device is open and its buffers may be refilled.
std::atomic<uint8_t> waveActive{0};

// ASIO: the outputs 0 and 1 are the only buffers created (the inputs are never used).
constexpr int kAsioTable = 64;
// bufferInfos and channelInfos run in parallel: the same index means the same output in both.
ASIOBufferInfo bufferInfos[kAsioTable];
ASIOChannelInfo channelInfos[kAsioTable];
int asioEntries = 0;
ASIOCallbacks asioCallbacks;
ASIODriverInfo driverInfo;
// ASIO callbacks carry no user pointer, so the engine is found here. Null tells the callback to
// leave the driver's buffers alone.
std::atomic<CAudio*> asioEngine{nullptr};
// Raised by the callback before it reads asioEngine. Whoever clears asioEngine and then waits for
// this flag knows that no callback still uses the engine or the buffers.
std::atomic<uint8_t> asioBusy{0};
// Frames per half that the driver's buffers were created with; the callback compares it with the
// engine's blockSize before it renders.
std::atomic<int32_t> asioBlock{0};

void ShowDeviceError(const char* format, const char* name)
{
    char localized[256] = "";
    LoadLocalizedString(localized, 107);
    char text[600];
    FormatDeviceError(text, (int)sizeof text, format, localized, name);
    UiMessageBox(nullptr, text, kDeviceErrorCaption, MB_OK | MB_TOPMOST);
}

void WaitWhile(const std::atomic<uint8_t>& flag)
{
    // Must not run on the thread that raises the flag, as it would then wait for itself forever.
    while (flag.load())
        Sleep(1);
}

void ReleaseAsio()
{
    // For use once ASIOInit has succeeded; before that, OpenAsio only removes the driver.
    ASIOExit();
    GetAsioDrivers()->removeCurrentDriver();
}

// Silence into the created output buffers of one half.
void SilenceAsio(int32_t index, int32_t frames)
{
    for (int i = 0; i < asioEntries; ++i) {
        // The size per sample depends on the type the driver reported, so entries without a usable
        // size or buffer are passed over.
        int32_t bytes = AsioSampleBytes(channelInfos[i].type);
        if (bytes > 0 && bufferInfos[i].buffers[index] && frames > 0)
            std::memset(bufferInfos[i].buffers[index], 0, (size_t)bytes * (size_t)frames);
    }
}

// The five headers and their silent buffers, once per engine; the event exists before any
// device can finish a buffer.
void AllocateWaveBuffers(CAudio* audio)
{
    for (int i = 0; i < kWaveBuffers; ++i) {
        // Existing headers are kept, which lets both Start and OpenWaveOut call this.
        if (audio->waveHeaders[i])
            continue;
        WAVEHDR* h = new WAVEHDR;
        std::memset(h, 0, sizeof *h);
        // The trailing parentheses zero the memory, so the first buffers queued play silence.
        audio->waveBuffers[i] = reinterpret_cast<int16_t*>(new uint8_t[kWaveBufferBytes]());
        h->lpData = reinterpret_cast<LPSTR>(audio->waveBuffers[i]);
        h->dwBufferLength = kWaveBufferBytes;
        audio->waveHeaders[i] = h;
    }
    // Auto-reset and not signalled at first.
    if (!audioBufferEvent)
        audioBufferEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
}

// Touched by the worker only, and by OpenWaveOut before the worker can fill.
CDropoutWatch dropoutWatch;

double SteadySeconds()
{
    // The steady clock does not jump when the system time is set, so differences between two
    // readings stay usable.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Whether the device holds a buffer besides the one being filled.
bool OthersQueued(const CAudio* audio, int filling)
{
    for (int i = 0; i < kWaveBuffers; ++i) {
        const WAVEHDR* h = static_cast<const WAVEHDR*>(audio->waveHeaders[i]);
        // A header without WHDR_DONE still belongs to the device, whether it is waiting or being
        // played.
        if (i != filling && h && !(h->dwFlags & WHDR_DONE))
            return true;
    }
    return false;
}

// The sound of the buffers the device has not played yet.
double QueuedSeconds(const CAudio* audio)
{
    double frames = 0.0;
    for (int i = 0; i < kWaveBuffers; ++i) {
        const WAVEHDR* h = static_cast<const WAVEHDR*>(audio->waveHeaders[i]);
        // A partly played buffer counts in full. Three queued buffers of 512 frames at 44100 Hz
        // give 1536 / 44100, about 0.035 s.
        if (h && !(h->dwFlags & WHDR_DONE))
            frames += h->dwBufferLength / 4;
    }
    return audio->sampleRate > 0 ? frames / audio->sampleRate : 0.0;
}

} // namespace

// ---------------------------------------------------------------- engine operations

void CAudio::Start()
{
    waveOut = nullptr; // the 1 ms timer period is the engine's (constructor and destructor)
    AllocateWaveBuffers(this);
    // The result is not needed here: the worker starts even without a device and serves one that a
    // later OpenDevice opens.
    OpenDevice();
    ResetEvent(audioBufferEvent);
    // Created after the buffers and the event, because the thread waits on the event at once.
    workerThread = CreateThread(nullptr, 0, AudioThreadProc, this, 0, nullptr);
    running = 1;
}

bool CAudio::OpenDevice()
{
    // The render is held off until the device runs again: the count is raised first, then a
    // block in progress is waited for.
    SuspendRender();
    // CloseDevice suspends and resumes in a pair of its own; the hold-off taken above keeps the
    // render stopped after that pair ends.
    CloseDevice();
    char name[260] = "";
    SettingsReadString("AudioSettings", "OutputDevice", name);
    bool open = false;
    if (IsAsioDriverName(name)) {
        open = OpenAsio(name);
        if (!open)
            ShowDeviceError("%s ASIO: %s", name);
    }
    if (!open) {
        // Also reached after a failed ASIO open. The ASIO name then normally matches no waveOut
        // device, and OpenWaveOut falls back to the system's default.
        open = OpenWaveOut(name);
        if (!open) {
            // A failed OpenWaveOut may leave the device open with some buffers prepared or queued.
            // CloseDevice clears that away before the second try.
            CloseDevice();
            open = OpenWaveOut(name);
        }
        if (!open) {
            CloseDevice();
            ShowDeviceError("%s: %s", name);
            // The engine stays able to render (offline renders, MIDI): the hold-off ends.
            ResumeRender();
            return false;
        }
    }
    // Comes after the open, when blockSize and sampleRate hold the new device's values, and before
    // any block is rendered with them.
    NotifyPluginsOfDevice(this);
    OpenMidiIn();
    // A live take does not go on at another rate than its file's.
    bool takeEnded = EndTakeAtOtherRate(this);
    running = 1;
    ResumeRender();
    // Told only after the hold-off has ended, so that the notice does not keep the new device
    // silent.
    if (takeEnded)
        TellTakeEndedByRate(this);
    return true;
}

void CAudio::CloseDevice()
{
    Sleep(100);
    SuspendRender();
    if (waveOut) {
        running = 0;
        // FillWaveOutBuffers raises fillBusy before it tests waveActive. So a pass either sees the
        // flag cleared and leaves, or is seen here and waited for. Called from the worker inside a
        // pass, this would never return.
        waveActive.store(0);
        WaitWhile(fillBusy);
        Sleep(100);
        HWAVEOUT device = static_cast<HWAVEOUT>(waveOut);
        // Returns all queued buffers to the program. Without it, unpreparing a buffer still in the
        // queue fails, and so does closing the device.
        waveOutReset(device);
        for (int i = 0; i < kWaveBuffers; ++i)
            if (waveHeaders[i])
                waveOutUnprepareHeader(device, static_cast<WAVEHDR*>(waveHeaders[i]), sizeof(WAVEHDR));
        waveOutClose(device);
        waveOut = nullptr;
    }
    if (asioOpen) {
        running = 0;
        // The driver is stopped first, then the engine is withdrawn and a running callback waited
        // for. The buffers go last because that callback may still be writing into them.
        ASIOStop();
        asioEngine.store(nullptr);
        WaitWhile(asioBusy);
        ASIODisposeBuffers();
        asioEntries = 0;
        ReleaseAsio();
        asioOpen = 0;
    }
    ResumeRender();
    Sleep(100);
}

bool CAudio::OpenWaveOut(const char* name)
{
    // When this fails after waveOutOpen, waveOut stays set on purpose of the caller's cleanup:
    // OpenDevice calls CloseDevice, which unprepares the headers and closes the handle.
    const int size = SettingsReadInt("AudioSettings", "BufferSize", kDefaultBlockSize);
    const int rate = SettingsReadInt("AudioSettings", "SampleRate", 44100);
    // Tested before anything is stored, so bad settings leave the engine's blockSize and
    // sampleRate as they were.
    if (!IsValidDeviceBlockSize(size) || !IsValidDeviceSampleRate(rate))
        return false;
    blockSize = size;
    sampleRate = rate;
    AllocateWaveBuffers(this);

    // Stays in force when no device bears the given name, so a removed device leads to the
    // system's default and not to an error.
    UINT device = WAVE_MAPPER;
    const UINT count = waveOutGetNumDevs();
    for (UINT i = 0; i < count && name; ++i) {
        WAVEOUTCAPSA caps;
        if (waveOutGetDevCapsA(i, &caps, sizeof caps) == MMSYSERR_NOERROR &&
            std::strncmp(caps.szPname, name, sizeof caps.szPname) == 0) {
            device = i;
            break;
        }
    }
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = (DWORD)sampleRate;
    format.wBitsPerSample = 16;
    // Two channels of two bytes each; at 44100 Hz this makes 176400 bytes per second.
    format.nBlockAlign = 4;
    format.nAvgBytesPerSec = (DWORD)sampleRate * 4;
    format.cbSize = 0;
    HWAVEOUT handle = nullptr;
    if (waveOutOpen(&handle, device, &format, (DWORD_PTR)WaveOutCallback, 0, CALLBACK_FUNCTION) != MMSYSERR_NOERROR)
        return false;
    waveOut = handle;
    for (int i = 0; i < kWaveBuffers; ++i) {
        WAVEHDR* h = static_cast<WAVEHDR*>(waveHeaders[i]);
        // Clears the flags left from an earlier device, so that the header is prepared afresh for
        // this one.
        h->dwFlags = 0;
        if (h->dwBufferLength > kWaveBufferBytes || h->dwBufferLength == 0)
            h->dwBufferLength = kWaveBufferBytes;
        if (waveOutPrepareHeader(handle, h, sizeof *h) != MMSYSERR_NOERROR)
            return false;
    }
    // All buffers are queued at the start because refills are driven by finished buffers: with
    // nothing queued, no WOM_DONE would ever wake the worker.
    for (int i = 0; i < kWaveBuffers; ++i)
        if (waveOutWrite(handle, static_cast<WAVEHDR*>(waveHeaders[i]), sizeof(WAVEHDR)) != MMSYSERR_NOERROR)
            return false;
    ResetEvent(audioBufferEvent);
    dropoutWatch.Reset();
    // Set last: until then a woken worker returns without touching the headers being prepared and
    // queued above.
    waveActive.store(1);
    return true;
}

void WaitForDeviceThreads()
{
    // Waits out a pass already running but prevents no new one, so the caller must first have made
    // sure that none will render.
    WaitWhile(fillBusy);
    WaitWhile(asioBusy);
}

void CAudio::FillWaveOutBuffers()
{
    // Raised before the checks and cleared on both ways out; CloseDevice depends on this order.
    fillBusy.store(1);
    HWAVEOUT device = static_cast<HWAVEOUT>(waveOut);
    if (!waveActive.load() || !running || !device) {
        fillBusy.store(0);
        return;
    }
    dropoutWatch.BeginPass(SteadySeconds());
    // waveActive is read again for each buffer, so a close waits for one block at most and not for
    // a whole pass.
    for (int i = 0; i < kWaveBuffers && waveActive.load(); ++i) {
        WAVEHDR* h = static_cast<WAVEHDR*>(waveHeaders[i]);
        if (!h || !(h->dwFlags & WHDR_DONE))
            continue;
        const int32_t frames = IsValidDeviceBlockSize(blockSize) ? blockSize : 0;
        int16_t* out = waveBuffers[i];
        // Silence is still queued when nothing may be rendered. Skipping the write would end the
        // chain of finished buffers that wakes the worker.
        if (offlineRender || !outputBus) {
            std::memset(out, 0, (size_t)frames * 4);
        } else {
            RenderDeviceBlock(this);
            InterleaveClampedInt16(outputBus[0], outputBus[1], out, frames);
        }
        // The length may change with the block size, and a header must be prepared with its final
        // length. A block of 512 frames gives 2048 bytes.
        waveOutUnprepareHeader(device, h, sizeof *h);
        h->dwFlags = 0;
        h->dwBufferLength = (DWORD)frames * 4;
        waveOutPrepareHeader(device, h, sizeof *h);
        // Asked before the write: if no other buffer is queued at this moment, the device has
        // nothing left to play.
        dropoutWatch.BeforeWrite(OthersQueued(this, i));
        waveOutWrite(device, h, sizeof *h);
    }
    if (dropoutWatch.EndPass(SteadySeconds(), QueuedSeconds(this)))
        dropouts.fetch_add(1, std::memory_order_relaxed);
    fillBusy.store(0);
}

bool CAudio::OpenAsio(const char* name)
{
    // From here on, each failure undoes just what has been set up so far and leaves asioOpen
    // clear, so CloseDevice has nothing of it to release.
    if (!loadAsioDriver(name))
        return false;
    std::memset(&driverInfo, 0, sizeof driverInfo);
    driverInfo.asioVersion = 2;
    driverInfo.sysRef = GetMainHwnd();
    if (ASIOInit(&driverInfo) != ASE_OK) {
        GetAsioDrivers()->removeCurrentDriver();
        return false;
    }
    long inputs = 0, outputs = 0;
    if (ASIOGetChannels(&inputs, &outputs) != ASE_OK || outputs < 2) {
        ReleaseAsio();
        return false;
    }
    long minSize = 0, maxSize = 0, preferred = 0, granularity = 0;
    // The driver's preferred size is taken, and its current rate below; the BufferSize and
    // SampleRate settings apply to waveOut only.
    if (ASIOGetBufferSize(&minSize, &maxSize, &preferred, &granularity) != ASE_OK || !IsValidDeviceBlockSize(preferred)) {
        ReleaseAsio();
        return false;
    }
    ASIOSampleRate rate = 0.0;
    if (ASIOGetSampleRate(&rate) != ASE_OK || !IsValidDeviceSampleRate(rate)) {
        ReleaseAsio();
        return false;
    }
    blockSize = (int32_t)preferred;
    sampleRate = (int32_t)rate;

    std::memset(bufferInfos, 0, sizeof bufferInfos);
    std::memset(channelInfos, 0, sizeof channelInfos);
    asioEntries = 2;
    for (int j = 0; j < asioEntries; ++j) {
        bufferInfos[j].isInput = ASIOFalse;
        bufferInfos[j].channelNum = j;
        channelInfos[j].channel = j;
        channelInfos[j].isInput = ASIOFalse;
        // Marks the sample type as unknown until ASIOGetChannelInfo fills it in.
        channelInfos[j].type = -1;
    }
    // The table has static storage because the driver goes on using it after ASIOCreateBuffers
    // returns.
    asioCallbacks.bufferSwitch = AsioBufferSwitch;
    asioCallbacks.sampleRateDidChange = EmptyHandler;
    asioCallbacks.asioMessage = AsioMessageCallback;
    asioCallbacks.bufferSwitchTimeInfo = AsioBufferSwitchTimeInfo;
    if (ASIOCreateBuffers(bufferInfos, asioEntries, blockSize, &asioCallbacks) != ASE_OK) {
        asioEntries = 0;
        ASIODisposeBuffers();
        ReleaseAsio();
        return false;
    }
    // Supplies the sample type that ConvertForAsioType and SilenceAsio need, so it must come
    // before the first callback.
    for (int j = 0; j < asioEntries; ++j)
        ASIOGetChannelInfo(&channelInfos[j]);
    // Block size and engine are published before ASIOStart, since the driver may call back before
    // that call returns.
    asioBlock.store(blockSize);
    asioEngine.store(this);
    if (ASIOStart() != ASE_OK) {
        // The driver may have called back even though the start failed, so the engine is withdrawn
        // and the callback waited for, as in CloseDevice.
        asioEngine.store(nullptr);
        WaitWhile(asioBusy);
        asioEntries = 0;
        ASIODisposeBuffers();
        ReleaseAsio();
        return false;
    }
    asioOpen = 1;
    return true;
}

// ---------------------------------------------------------------- waveOut

void CALLBACK WaveOutCallback(HWAVEOUT, UINT message, DWORD_PTR, DWORD_PTR, DWORD_PTR)
{
    // Only signals the event: waveOut functions must not be called from this callback, as that can
    // deadlock. Rendering and queueing are left to the worker.
    if (message == WOM_DONE && audioBufferEvent)
        SetEvent(audioBufferEvent);
}

DWORD WINAPI AudioThreadProc(void* engine)
{
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
    CAudio* audio = static_cast<CAudio*>(engine);
    for (;;) {
        // The loop has no exit, so the engine passed in must live as long as this thread. A wake
        // without an active device costs only an early return from the fill.
        WaitForSingleObject(audioBufferEvent, INFINITE);
        audio->FillWaveOutBuffers();
    }
}

// ---------------------------------------------------------------- ASIO

void AsioBufferSwitch(int32_t index, ASIOBool directProcess)
{
    ASIOTime time;
    std::memset(&time, 0, sizeof time);
    // The position flags are set only when the driver delivers a position. Both forms of the
    // callback then share one render path.
    if (ASIOGetSamplePosition(&time.timeInfo.samplePosition, &time.timeInfo.systemTime) == ASE_OK)
        time.timeInfo.flags = kSystemTimeValid | kSamplePositionValid;
    AsioBufferSwitchTimeInfo(&time, index, directProcess);
}

ASIOTime* AsioBufferSwitchTimeInfo(ASIOTime*, int32_t index, ASIOBool)
{
    // The driver plays one half while the other is filled, so 0 and 1 are the only valid indexes
    // into buffers.
    if (index != 0 && index != 1)
        return nullptr;
    asioBusy.store(1);
    CAudio* engine = asioEngine.load();
    const int32_t frames = asioBlock.load();
    // A blockSize other than the one the buffers were created with would render a block that does
    // not match them. Without an engine even silence is not written, as the buffers may be about
    // to go.
    if (!engine || engine->offlineRender || !engine->outputBus || engine->blockSize != frames) {
        // Nothing rendered: the driver plays silence, not what its buffers held before.
        if (engine)
            SilenceAsio(index, frames);
        asioBusy.store(0);
        return nullptr;
    }
    RenderDeviceBlock(engine);
    for (int i = 0; i < asioEntries; ++i) {
        if (bufferInfos[i].isInput || bufferInfos[i].channelNum < 0 || bufferInfos[i].channelNum > 1)
            continue;
        void* dst = bufferInfos[i].buffers[index];
        if (dst)
            ConvertForAsioType(channelInfos[i].type, engine->outputBus[bufferInfos[i].channelNum], dst, frames);
    }
    asioBusy.store(0);
    return nullptr;
}

void EmptyHandler(ASIOSampleRate) {}

int32_t AsioMessageCallback(int32_t selector, int32_t value, void*, double*)
{
    return AsioMessageAnswer(selector, value);
}

// The type of output 0, or -1 while no ASIO buffers exist.
int32_t CurrentAsioSampleType() { return asioEntries > 0 ? channelInfos[0].type : -1; }

// ---------------------------------------------------------------- device lists

void FillAudioDeviceCombo(HWND dialog, int comboId)
{
    const UINT count = waveOutGetNumDevs();
    for (UINT i = 0; i < count; ++i) {
        WAVEOUTCAPSA caps;
        if (waveOutGetDevCapsA(i, &caps, sizeof caps) == MMSYSERR_NOERROR) {
            caps.szPname[sizeof caps.szPname - 1] = 0;
            SendDlgItemMessageA(dialog, comboId, CB_ADDSTRING, 0, (LPARAM)caps.szPname);
        }
    }
    // Room for eight driver names, the same limit as in IsAsioDriverName, so a driver offered in
    // this list is also recognised there.
    char names[8][AsioDrivers::kNameSize];
    char* pointers[8];
    for (int i = 0; i < 8; ++i)
        pointers[i] = names[i];
    long n = GetAsioDrivers()->getDriverNames(pointers, 8);
    for (long i = 0; i < n; ++i)
        SendDlgItemMessageA(dialog, comboId, CB_ADDSTRING, 0, (LPARAM)names[i]);
}

std::string DefaultWaveOutName()
{
    const UINT count = waveOutGetNumDevs();
    if (count == 0)
        return "";
    DWORD preferred = 0, flags = 0;
    // Asks the wave mapper which device the user prefers. If the query fails or the answer is no
    // valid index, as when none is set, device 0 is used.
    if (waveOutMessage((HWAVEOUT)(UINT_PTR)WAVE_MAPPER, DRVM_MAPPER_PREFERRED_GET, (DWORD_PTR)&preferred,
                       (DWORD_PTR)&flags) != MMSYSERR_NOERROR ||
        preferred >= count)
        preferred = 0;
    WAVEOUTCAPSA caps{};
    if (waveOutGetDevCapsA(preferred, &caps, sizeof caps) != MMSYSERR_NOERROR)
        return "";
    caps.szPname[sizeof caps.szPname - 1] = 0;
    return caps.szPname;
}

bool IsAsioDriverName(const char* name)
{
    if (!name || !name[0])
        return false;
    char names[8][AsioDrivers::kNameSize];
    char* pointers[8];
    for (int i = 0; i < 8; ++i)
        pointers[i] = names[i];
    long n = GetAsioDrivers()->getDriverNames(pointers, 8);
    // The match is exact, including case; any other name is left for OpenWaveOut to look up.
    for (long i = 0; i < n; ++i)
        if (std::strcmp(names[i], name) == 0)
            return true;
    return false;
}
