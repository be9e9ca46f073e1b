// The ASIO host side on Windows: the driver's COM interface, the list of installed drivers and
// the host functions over the one driver that is loaded at a time.
#pragma once

#include <windows.h>
#include <objbase.h>
#include <unknwn.h>

#include "sdk/asio/AsioTypes.h"

// The driver interface, after IUnknown, in vtable order. Member calls use the platform's C++
// member convention (thiscall on i686); ASIO's "long" is 32 bits on Windows.
class IASIO : public IUnknown {
public:
    virtual ASIOBool init(void* sysHandle) = 0;
    virtual void getDriverName(char* name) = 0;
    virtual long getDriverVersion() = 0;
    virtual void getErrorMessage(char* text) = 0;
    virtual ASIOError start() = 0;
    virtual ASIOError stop() = 0;
    virtual ASIOError getChannels(long* numInputs, long* numOutputs) = 0;
    virtual ASIOError getLatencies(long* inputLatency, long* outputLatency) = 0;
    virtual ASIOError getBufferSize(long* minSize, long* maxSize, long* preferredSize, long* granularity) = 0;
    virtual ASIOError canSampleRate(ASIOSampleRate rate) = 0;
    virtual ASIOError getSampleRate(ASIOSampleRate* rate) = 0;
    virtual ASIOError setSampleRate(ASIOSampleRate rate) = 0;
    virtual ASIOError getClockSources(ASIOClockSource* clocks, long* count) = 0;
    virtual ASIOError setClockSource(long reference) = 0;
    virtual ASIOError getSamplePosition(ASIOSamples* position, ASIOTimeStamp* timeStamp) = 0;
    virtual ASIOError getChannelInfo(ASIOChannelInfo* info) = 0;
    virtual ASIOError createBuffers(ASIOBufferInfo* infos, long numChannels, long bufferSize,
                                    ASIOCallbacks* callbacks) = 0;
    virtual ASIOError disposeBuffers() = 0;
    virtual ASIOError controlPanel() = 0;
    virtual ASIOError future(long selector, void* opt) = 0;
    virtual ASIOError outputReady() = 0;
};

// The installed drivers: the subkeys of HKEY_LOCAL_MACHINE\SOFTWARE\ASIO with their "CLSID".
class AsioDrivers {
public:
    static constexpr int kMaxDrivers = 32;
    static constexpr int kNameSize = 32;

    AsioDrivers();
    // Copies at most maxDrivers names (each into a buffer of 32 characters, terminated);
    // returns how many it copied.
    long getDriverNames(char** names, long maxDrivers);
    // Creates the named driver's object, releasing the current one first.
    bool loadDriver(const char* name);
    void removeCurrentDriver();
    IASIO* currentDriver() const { return driver; }

private:
    struct Entry {
        char name[kNameSize];
        CLSID clsid;
    };
    Entry entries[kMaxDrivers];
    int count = 0;
    IASIO* driver = nullptr;
};

// The driver list of the process, created on first use.
AsioDrivers* GetAsioDrivers();

// The host functions over the loaded driver; ASE_NotPresent when none is loaded.
bool loadAsioDriver(const char* name);
ASIOError ASIOInit(ASIODriverInfo* info);
ASIOError ASIOExit();
ASIOError ASIOStart();
ASIOError ASIOStop();
ASIOError ASIOGetChannels(long* numInputs, long* numOutputs);
ASIOError ASIOGetBufferSize(long* minSize, long* maxSize, long* preferredSize, long* granularity);
ASIOError ASIOGetSampleRate(ASIOSampleRate* rate);
ASIOError ASIOGetChannelInfo(ASIOChannelInfo* info);
ASIOError ASIOCreateBuffers(ASIOBufferInfo* infos, long numChannels, long bufferSize, ASIOCallbacks* callbacks);
ASIOError ASIODisposeBuffers();
ASIOError ASIOGetSamplePosition(ASIOSamples* position, ASIOTimeStamp* timeStamp);
ASIOError ASIOControlPanel();

// The 64-bit sample count of an ASIOSamples record.
inline double AsioSamplesToDouble(const ASIOSamples& s) { return (double)s.hi * 4294967296.0 + (double)s.lo; }
