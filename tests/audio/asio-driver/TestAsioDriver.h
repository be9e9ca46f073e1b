// The test ASIO driver's settings and what it keeps of a run, shared by the driver DLL and the
// tests (the tests reach it through the DLL's export "TestAsioState").
#pragma once

#include <atomic>
#include <cstdint>

struct TestAsioState {
    // ---- settings (before the host opens the driver)
    int32_t inputs = 2;
    int32_t outputs = 4;
    int32_t sampleType = 18;
    int32_t minSize = 64, maxSize = 8192, preferredSize = 256, granularity = -1;
    double sampleRate = 48000.0;
    int32_t initResult = 1;     // init's answer
    int32_t startResult = 0;    // start's answer
    // ---- what the driver saw
    std::atomic<int32_t> initCalls{0};
    std::atomic<int32_t> created{0};     // createBuffers calls
    std::atomic<int32_t> disposed{0};
    std::atomic<int32_t> started{0};
    std::atomic<int32_t> stopped{0};
    std::atomic<int32_t> released{0};    // objects released to zero
    std::atomic<int32_t> callbacks{0};   // bufferSwitch calls made
    int32_t createdChannels = 0;         // numChannels of the last createBuffers
    int32_t createdSize = 0;
    int32_t createdIsInput[64] = {};
    int32_t createdChannel[64] = {};
    // Bytes the host wrote into each created buffer, appended half after half (first kKeep bytes).
    static constexpr int kKeep = 1 << 16;
    uint8_t kept[64][kKeep];
    int32_t keptBytes[64] = {};
    // Untouched buffer bytes read 0xA5 before each callback, so writing nothing shows.
};

// The class id the tests register the driver under.
#define TEST_ASIO_CLSID_TEXT "{6B6F7661-7465-7374-8A51-0123456789AB}"
#define TEST_ASIO_NAME "Kova Test ASIO"

typedef TestAsioState* (*TestAsioStateFn)();
