// An ASIO driver for the tests: an in-process COM server whose settings come from TestAsioState.
// After start() its own thread calls bufferSwitch at the pace of the buffer size, and after each
// call keeps what the host wrote.
#include <windows.h>

#include <cstring>
#include <new>

#include "sdk/asio/win/Asio.h"
#include "tests/audio/asio-driver/TestAsioDriver.h"

namespace {

// Serves a stand-alone ASIO device over COM and records what a host writes to it.
// DllGetClassObject hands out the one static factory, whose CreateInstance makes a TestDriver; the
// host then calls createBuffers and start, and a thread runs the bufferSwitch loop until
// StopThread ends it. Answers come from the single state object and counters go back into it;
// tests reach it through TestAsioStateGet, so it outlives the driver instances. The order counts:
// start refuses until buffers exist, and the thread is joined before buffers are freed or the
// object is deleted.
TestAsioState state;
std::atomic<long> objects{0};
const CLSID& DriverClsid()
{
    static CLSID id;
    static bool ready = false;
    if (!ready) {
        CLSIDFromString(const_cast<LPOLESTR>(L"" TEST_ASIO_CLSID_TEXT), &id);
        ready = true;
    }
    return id;
}

class TestDriver final : public IASIO {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override
    {
        if (!out)
            return E_POINTER;
        // An ASIO host passes the driver's class id as the interface id as well, since ASIO
        // defines no separate one; both ids lead to the same object.
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, DriverClsid())) {
            *out = this;
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return (ULONG)++refs; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        long r = --refs;
        if (r == 0) {
            // The thread runs on this object and its buffers, so it has to end before either goes
            // away.
            StopThread();
            FreeBuffers();
            state.released++;
            objects--;
            delete this;
        }
        return (ULONG)r;
    }

    ASIOBool init(void*) override
    {
        state.initCalls++;
        return state.initResult;
    }
    void getDriverName(char* name) override { std::strcpy(name, TEST_ASIO_NAME); }
    long getDriverVersion() override { return 1; }
    void getErrorMessage(char* text) override { std::strcpy(text, "test driver refused"); }
    ASIOError start() override
    {
        if (state.startResult != ASE_OK)
            return state.startResult;
        // Needs a successful createBuffers first: FreeBuffers sets count to 0, so start also
        // refuses after disposeBuffers.
        if (!callbacks.bufferSwitch || count == 0)
            return ASE_InvalidMode;
        // Set before the thread exists, because Run tests it at once and would return without a
        // single callback.
        running = true;
        thread = CreateThread(nullptr, 0, ThreadProc, this, 0, nullptr);
        state.started++;
        return ASE_OK;
    }
    ASIOError stop() override
    {
        StopThread();
        state.stopped++;
        return ASE_OK;
    }
    ASIOError getChannels(long* in, long* out) override
    {
        *in = state.inputs;
        *out = state.outputs;
        return ASE_OK;
    }
    ASIOError getLatencies(long* in, long* out) override
    {
        *in = *out = state.preferredSize;
        return ASE_OK;
    }
    ASIOError getBufferSize(long* mn, long* mx, long* pref, long* gran) override
    {
        *mn = state.minSize;
        *mx = state.maxSize;
        *pref = state.preferredSize;
        *gran = state.granularity;
        return ASE_OK;
    }
    ASIOError canSampleRate(ASIOSampleRate rate) override { return rate == state.sampleRate ? ASE_OK : ASE_NoClock; }
    ASIOError getSampleRate(ASIOSampleRate* rate) override
    {
        *rate = state.sampleRate;
        return ASE_OK;
    }
    ASIOError setSampleRate(ASIOSampleRate) override { return ASE_InvalidMode; }
    ASIOError getClockSources(ASIOClockSource*, long* n) override
    {
        *n = 0;
        return ASE_OK;
    }
    ASIOError setClockSource(long) override { return ASE_OK; }
    ASIOError getSamplePosition(ASIOSamples* pos, ASIOTimeStamp* stamp) override
    {
        // One read of the atomic, so both halves belong to the same position; 0x100000100 frames
        // gives hi 1 and lo 0x100.
        uint64_t p = position;
        pos->hi = (uint32_t)(p >> 32);
        pos->lo = (uint32_t)p;
        stamp->hi = 0;
        stamp->lo = GetTickCount();
        return ASE_OK;
    }
    ASIOError getChannelInfo(ASIOChannelInfo* info) override
    {
        int limit = info->isInput ? state.inputs : state.outputs;
        if (info->channel < 0 || info->channel >= limit)
            return ASE_InvalidParameter;
        info->type = state.sampleType;
        // A channel is active only while it is among the created buffers; with count at 0 the loop
        // leaves it inactive.
        info->isActive = ASIOFalse;
        for (int i = 0; i < count; ++i)
            if (infoIsInput[i] == info->isInput && infoChannel[i] == info->channel)
                info->isActive = ASIOTrue;
        info->channelGroup = 0;
        std::strcpy(info->name, info->isInput ? "in" : "out");
        return ASE_OK;
    }
    ASIOError createBuffers(ASIOBufferInfo* infos, long n, long size, ASIOCallbacks* cb) override
    {
        // Runs before the arguments are checked, so even a refused call ends the thread and drops
        // the earlier buffers.
        FreeBuffers();
        // 64 is the length of the per-channel arrays here and in TestAsioState.
        if (n < 1 || n > 64 || size < state.minSize || size > state.maxSize || !cb)
            return ASE_InvalidParameter;
        int bytes = 8; // room for any sample type
        // The whole list is checked before anything is recorded or allocated, so a bad channel
        // leaves the created fields of the state as they were.
        for (long i = 0; i < n; ++i) {
            int limit = infos[i].isInput ? state.inputs : state.outputs;
            if (infos[i].channelNum < 0 || infos[i].channelNum >= limit)
                return ASE_InvalidParameter;
        }
        state.createdChannels = (int32_t)n;
        state.createdSize = (int32_t)size;
        for (long i = 0; i < n; ++i) {
            infoIsInput[i] = state.createdIsInput[i] = infos[i].isInput;
            infoChannel[i] = state.createdChannel[i] = infos[i].channelNum;
            for (int h = 0; h < 2; ++h) {
                // Sized for 8 bytes a sample whatever the type: 256 frames take 2048 bytes per
                // half, of which a 4-byte type uses 1024.
                memory[i][h] = new (std::nothrow) uint8_t[(size_t)size * bytes];
                if (!memory[i][h])
                    return ASE_NoMemory;
                infos[i].buffers[h] = memory[i][h];
            }
            // Each createBuffers starts the recording afresh. disposeBuffers leaves it alone, so a
            // test can read it after closing the device.
            state.keptBytes[i] = 0;
        }
        count = (int)n;
        frames = (int)size;
        callbacks = *cb;
        // Counts successful calls only; the refusals above return before it.
        state.created++;
        return ASE_OK;
    }
    ASIOError disposeBuffers() override
    {
        FreeBuffers();
        state.disposed++;
        return ASE_OK;
    }
    ASIOError controlPanel() override { return ASE_OK; }
    ASIOError future(long, void*) override { return ASE_InvalidParameter; }
    ASIOError outputReady() override { return ASE_NotPresent; }

private:
    static DWORD WINAPI ThreadProc(void* p)
    {
        static_cast<TestDriver*>(p)->Run();
        return 0;
    }
    void Run()
    {
        // Read once per start, so a sampleType changed while the thread runs has no effect on this
        // loop.
        const int bytes = SampleBytes();
        // Milliseconds per block, rounded down: 256 frames at 48000 Hz is 5.33, so 5. A rate of 0
        // or less falls back to 48000 to avoid dividing by zero.
        DWORD period = (DWORD)(1000.0 * frames / (state.sampleRate > 0 ? state.sampleRate : 48000.0));
        long index = 0;
        while (running) {
            for (int i = 0; i < count; ++i)
                std::memset(memory[i][index], 0xA5, (size_t)frames * bytes);
            // The host must have filled the half at index when this returns, as the copy below
            // follows directly.
            callbacks.bufferSwitch(index, ASIOFalse);
            position += (uint64_t)frames;
            // Raised before the copy below, so a test that sees n new callbacks can count on n - 1
            // kept blocks until the thread has been joined.
            state.callbacks++;
            for (int i = 0; i < count; ++i) {
                // Once kKeep bytes are held, room is 0 and later blocks are dropped: 1024-byte
                // blocks fill the 65536 bytes after 64 callbacks.
                int room = TestAsioState::kKeep - state.keptBytes[i];
                int take = frames * bytes < room ? frames * bytes : room;
                if (take > 0) {
                    std::memcpy(state.kept[i] + state.keptBytes[i], memory[i][index], (size_t)take);
                    state.keptBytes[i] += take;
                }
            }
            index ^= 1;
            // A period that rounded down to 0, such as 64 frames at 96000 Hz, still sleeps 1 ms so
            // the loop doesn't spin.
            Sleep(period > 0 ? period : 1);
        }
    }
    // Bytes per sample for the type codes a test can set. The default type 18 takes the last
    // branch, 4 bytes, so 256 frames make a block of 1024.
    int SampleBytes() const
    {
        switch (state.sampleType) {
        case 0: case 16: return 2;
        case 1: case 17: return 3;
        case 4: case 20: return 8;
        default: return 4;
        }
    }
    // Once this returns no further bufferSwitch call comes. It does nothing without a thread, so
    // stop, FreeBuffers and Release can each call it in turn. It must not be reached from inside
    // bufferSwitch, where the thread would wait for itself.
    void StopThread()
    {
        if (thread) {
            running = false;
            WaitForSingleObject(thread, INFINITE);
            CloseHandle(thread);
            thread = nullptr;
        }
    }
    // Joins the thread first because Run writes to and reads from this memory. Setting count to 0
    // makes a second call free nothing.
    void FreeBuffers()
    {
        StopThread();
        for (int i = 0; i < count; ++i)
            for (int h = 0; h < 2; ++h) {
                delete[] memory[i][h];
                memory[i][h] = nullptr;
            }
        count = 0;
    }

    // Starts at 1 for the creator; CreateInstance gives that reference up.
    std::atomic<long> refs{1};
    std::atomic<bool> running{false};
    HANDLE thread = nullptr;
    ASIOCallbacks callbacks{};
    int count = 0;
    int frames = 0;
    // Indexed by position in the createBuffers list, not by channel number, then by buffer half.
    uint8_t* memory[64][2] = {};
    ASIOBool infoIsInput[64] = {};
    int32_t infoChannel[64] = {};
    std::atomic<uint64_t> position{0};
};

class Factory final : public IClassFactory {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override
    {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
            *out = this;
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // The factory is a static object that is never deleted, so the counts are constants.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** out) override
    {
        if (outer)
            return CLASS_E_NOAGGREGATION;
        TestDriver* d = new (std::nothrow) TestDriver;
        if (!d)
            return E_OUTOFMEMORY;
        objects++;
        HRESULT hr = d->QueryInterface(riid, out);
        // Drops the creation reference. After a successful QueryInterface the caller holds the
        // only one; after a failed one the count reaches 0 and the driver deletes itself, which
        // also takes back objects++.
        d->Release();
        return hr;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

Factory factory;

} // namespace

extern "C" {
__declspec(dllexport) HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID riid, void** out)
{
    if (!IsEqualCLSID(clsid, DriverClsid()))
        return CLASS_E_CLASSNOTAVAILABLE;
    return factory.QueryInterface(riid, out);
}
// Counts living drivers only; the factory itself doesn't keep the DLL loaded.
__declspec(dllexport) HRESULT STDAPICALLTYPE DllCanUnloadNow() { return objects == 0 ? S_OK : S_FALSE; }
__declspec(dllexport) TestAsioState* TestAsioStateGet() { return &state; }
}
