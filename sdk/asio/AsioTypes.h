// The ASIO driver interface: records, codes and selectors (host side). Platform-free; the COM
// driver interface and the host functions are in win/Asio.h.
// Interface records are packed to 4 bytes; ASIO's "long" is 32 bits on every Windows build.
#pragma once

#include <cstdint>

// Fixes the binary layout and the codes that host and driver exchange. Both sides are built
// separately, so field order, field widths and the 4-byte packing are the contract, and the
// assertions at the end stop the build if a size drifts. A host passes ASIOBufferInfo records and
// an ASIOCallbacks table when it creates buffers; the driver then calls back through that table.
typedef int32_t ASIOBool;
typedef int32_t ASIOError;
typedef int32_t ASIOSampleType;
typedef double ASIOSampleRate;

enum : ASIOBool { ASIOFalse = 0, ASIOTrue = 1 };

// Failures are negative. ASE_SUCCESS is a success code that is not zero, so testing for non-zero
// alone would take it for an error.
enum : ASIOError {
    ASE_OK = 0,
    ASE_SUCCESS = 0x3f4847a0,
    ASE_NotPresent = -1000,
    ASE_HWMalfunction = -999,
    ASE_InvalidParameter = -998,
    ASE_InvalidMode = -997,
    ASE_SPNotAdvancing = -996,
    ASE_NoClock = -995,
    ASE_NoMemory = -994,
};

// Each LSB code is its MSB counterpart plus 16: 2 is ASIOSTInt32MSB, 18 is ASIOSTInt32LSB.
enum : ASIOSampleType {
    ASIOSTInt16MSB = 0,
    ASIOSTInt24MSB = 1,
    ASIOSTInt32MSB = 2,
    ASIOSTFloat32MSB = 3,
    ASIOSTFloat64MSB = 4,
    ASIOSTInt32MSB16 = 8,
    ASIOSTInt32MSB18 = 9,
    ASIOSTInt32MSB20 = 10,
    ASIOSTInt32MSB24 = 11,
    ASIOSTInt16LSB = 16,
    ASIOSTInt24LSB = 17,
    ASIOSTInt32LSB = 18,
    ASIOSTFloat32LSB = 19,
    ASIOSTFloat64LSB = 20,
    ASIOSTInt32LSB16 = 24,
    ASIOSTInt32LSB18 = 25,
    ASIOSTInt32LSB20 = 26,
    ASIOSTInt32LSB24 = 27,
};

enum : int32_t {
    kAsioSelectorSupported = 1,
    kAsioEngineVersion = 2,
    kAsioResetRequest = 3,
    kAsioBufferSizeChange = 4,
    kAsioResyncRequest = 5,
    kAsioLatenciesChanged = 6,
    kAsioSupportsTimeInfo = 7,
    kAsioSupportsTimeCode = 8,
    kAsioOverload = 15,
};

// Bits for AsioTimeInfo::flags; 3 means both are set.
enum : uint32_t { kSystemTimeValid = 1, kSamplePositionValid = 2 };

#pragma pack(push, 4)

// The high half comes first, so on a little-endian machine the record can't be read as one 64-bit
// integer. hi 1 with lo 5 means 4294967301.
struct ASIOSamples {
    uint32_t hi;
    uint32_t lo;
};
typedef ASIOSamples ASIOTimeStamp;

struct ASIODriverInfo {
    int32_t asioVersion;
    int32_t driverVersion;
    char name[32];
    char errorMessage[124];
    void* sysRef;
};

struct ASIOBufferInfo {
    ASIOBool isInput;
    int32_t channelNum;
    // The two halves of the double buffer, chosen by the doubleBufferIndex passed to the
    // callbacks.
    void* buffers[2];
};

struct ASIOChannelInfo {
    int32_t channel;
    ASIOBool isInput;
    ASIOBool isActive;
    int32_t channelGroup;
    ASIOSampleType type;
    char name[32];
};

struct ASIOClockSource {
    int32_t index;
    int32_t associatedChannel;
    int32_t associatedGroup;
    ASIOBool isCurrentSource;
    char name[32];
};

struct AsioTimeInfo {
    double speed;
    ASIOTimeStamp systemTime;
    ASIOSamples samplePosition;
    ASIOSampleRate sampleRate;
    uint32_t flags;
    char reserved[12];
};

struct ASIOTimeCode {
    double speed;
    ASIOSamples timeCodeSamples;
    uint32_t flags;
    char future[64];
};

struct ASIOTime {
    int32_t reserved[4];
    AsioTimeInfo timeInfo;
    ASIOTimeCode timeCode;
};

// The driver finds each function by its position, so the order must stay.
struct ASIOCallbacks {
    void (*bufferSwitch)(int32_t doubleBufferIndex, ASIOBool directProcess);
    void (*sampleRateDidChange)(ASIOSampleRate rate);
    int32_t (*asioMessage)(int32_t selector, int32_t value, void* message, double* opt);
    ASIOTime* (*bufferSwitchTimeInfo)(ASIOTime* params, int32_t doubleBufferIndex, ASIOBool directProcess);
};

#pragma pack(pop)

static_assert(sizeof(ASIOSamples) == 8);
// 4 + 4 + 32 + 124 is 164, with the pointer directly behind it: 168 bytes in a 32-bit build, 172
// in a 64-bit one.
static_assert(sizeof(ASIODriverInfo) == 164 + sizeof(void*));
static_assert(sizeof(ASIOBufferInfo) == 8 + 2 * sizeof(void*));
static_assert(sizeof(ASIOChannelInfo) == 52);
static_assert(sizeof(ASIOClockSource) == 48);
static_assert(sizeof(AsioTimeInfo) == 48);
// 8 + 8 + 4 + 64 is 84; natural alignment of the double would pad it to 88.
static_assert(sizeof(ASIOTimeCode) == 84);
static_assert(sizeof(ASIOTime) == 148);
