/*
 * Finds the installed ASIO drivers in the registry, creates one of them as a COM object and
 * forwards the host functions to it. The list is read once, when GetAsioDrivers first creates it,
 * and holds at most one loaded driver. Each host function asks Current for that driver and answers
 * ASE_NotPresent without one, so loadAsioDriver has to succeed before the rest can do anything.
 */
#include "sdk/asio/win/Asio.h"

#include <cstring>

#include "common/BoundedText.h"

namespace {
AsioDrivers* drivers = nullptr;
// Stays false after a failed CoInitialize, so the next load tries again.
bool comReady = false;
} // namespace

AsioDrivers::AsioDrivers()
{
    HKEY root;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\ASIO", 0, KEY_READ, &root) != ERROR_SUCCESS)
        return;
    // i counts registry subkeys and count only the accepted ones, so a skipped key leaves no gap
    // in entries.
    for (DWORD i = 0; count < kMaxDrivers; ++i) {
        char name[256];
        DWORD nameSize = sizeof name;
        LONG r = RegEnumKeyExA(root, i, name, &nameSize, nullptr, nullptr, nullptr, nullptr);
        if (r == ERROR_NO_MORE_ITEMS)
            break;
        // nameSize excludes the terminator: 31 characters still fit the 32-byte field, 32 do not.
        if (r != ERROR_SUCCESS || nameSize >= (DWORD)kNameSize)
            continue; // a name that does not fit is skipped, not cut
        HKEY key;
        if (RegOpenKeyExA(root, name, 0, KEY_READ, &key) != ERROR_SUCCESS)
            continue;
        char text[128] = "";
        // One byte is held back because registry text may come without a terminator; size is at
        // most 127, so text[size] stays inside the array.
        DWORD type = 0, size = sizeof text - 1;
        LONG q = RegQueryValueExA(key, "CLSID", nullptr, &type, (BYTE*)text, &size);
        RegCloseKey(key);
        if (q != ERROR_SUCCESS || type != REG_SZ || size >= sizeof text)
            continue;
        text[size] = 0;
        WCHAR wide[128];
        if (MultiByteToWideChar(CP_ACP, 0, text, -1, wide, 128) == 0)
            continue;
        // Filled in place but counted only at the end: with an unreadable class id, count stays
        // put and the next key reuses the slot.
        Entry& e = entries[count];
        if (CLSIDFromString(wide, &e.clsid) != NOERROR)
            continue;
        CopyText(e.name, name);
        ++count;
    }
    RegCloseKey(root);
}

long AsioDrivers::getDriverNames(char** names, long maxDrivers)
{
    long n = 0;
    for (int i = 0; i < count && n < maxDrivers; ++i) {
        // A null slot ends the copying, and the result counts just the names written before it.
        if (!names || !names[n])
            break;
        CopyText(names[n], kNameSize, entries[i].name);
        ++n;
    }
    return n;
}

bool AsioDrivers::loadDriver(const char* name)
{
    // Happens before the name is even checked, so after any failed load no driver is current.
    removeCurrentDriver();
    if (!name)
        return false;
    for (int i = 0; i < count; ++i) {
        if (std::strcmp(entries[i].name, name) != 0)
            continue;
        if (!comReady) {
            HRESULT hr = CoInitialize(nullptr);
            // RPC_E_CHANGED_MODE means COM already runs on this thread in another threading mode,
            // which is good enough to create the object.
            comReady = SUCCEEDED(hr) || hr == RPC_E_CHANGED_MODE;
        }
        void* object = nullptr;
        // The class id also serves as the interface id.
        if (CoCreateInstance(entries[i].clsid, nullptr, CLSCTX_INPROC_SERVER, entries[i].clsid, &object) != S_OK ||
            !object)
            return false;
        driver = static_cast<IASIO*>(object);
        return true;
    }
    return false;
}

void AsioDrivers::removeCurrentDriver()
{
    if (driver) {
        IASIO* d = driver;
        // Cleared before Release, so Current no longer hands out the object while it is going
        // away.
        driver = nullptr;
        d->Release();
    }
}

AsioDrivers* GetAsioDrivers()
{
    if (!drivers)
        drivers = new AsioDrivers;
    return drivers;
}

namespace {
// Does not create the list, so host functions called before any load simply find no driver.
IASIO* Current() { return drivers ? drivers->currentDriver() : nullptr; }
} // namespace

bool loadAsioDriver(const char* name) { return GetAsioDrivers()->loadDriver(name); }

ASIOError ASIOInit(ASIODriverInfo* info)
{
    IASIO* d = Current();
    if (!d || !info)
        return ASE_NotPresent;
    // The caller sets sysRef beforehand. The other results are emptied first, so a failed init
    // still leaves terminated strings.
    info->driverVersion = 0;
    info->name[0] = 0;
    info->errorMessage[0] = 0;
    if (!d->init(info->sysRef)) {
        char text[256] = "";
        d->getErrorMessage(text);
        text[sizeof text - 1] = 0;
        CopyText(info->errorMessage, text);
        return ASE_NotPresent;
    }
    // The driver isn't told a buffer size, so it writes into a larger local array, which is
    // terminated and then copied to the 32-byte field.
    char name[256] = "";
    d->getDriverName(name);
    name[sizeof name - 1] = 0;
    CopyText(info->name, name);
    info->driverVersion = (int32_t)d->getDriverVersion();
    return ASE_OK;
}

// Only reports whether a driver is loaded; releasing it is left to removeCurrentDriver.
ASIOError ASIOExit() { return Current() ? ASE_OK : ASE_NotPresent; }
ASIOError ASIOStart() { return Current() ? Current()->start() : ASE_NotPresent; }
ASIOError ASIOStop() { return Current() ? Current()->stop() : ASE_NotPresent; }

ASIOError ASIOGetChannels(long* numInputs, long* numOutputs)
{
    // Without a driver the outputs stay untouched. With one they are zeroed first, so a driver
    // that fails without writing leaves zeros; the pointers must not be null.
    if (!Current())
        return ASE_NotPresent;
    *numInputs = *numOutputs = 0;
    return Current()->getChannels(numInputs, numOutputs);
}

ASIOError ASIOGetBufferSize(long* minSize, long* maxSize, long* preferredSize, long* granularity)
{
    if (!Current())
        return ASE_NotPresent;
    *minSize = *maxSize = *preferredSize = *granularity = 0;
    return Current()->getBufferSize(minSize, maxSize, preferredSize, granularity);
}

ASIOError ASIOGetSampleRate(ASIOSampleRate* rate)
{
    if (!Current())
        return ASE_NotPresent;
    *rate = 0.0;
    return Current()->getSampleRate(rate);
}

ASIOError ASIOGetChannelInfo(ASIOChannelInfo* info)
{
    return Current() ? Current()->getChannelInfo(info) : ASE_NotPresent;
}

ASIOError ASIOCreateBuffers(ASIOBufferInfo* infos, long numChannels, long bufferSize, ASIOCallbacks* callbacks)
{
    return Current() ? Current()->createBuffers(infos, numChannels, bufferSize, callbacks) : ASE_NotPresent;
}

ASIOError ASIODisposeBuffers() { return Current() ? Current()->disposeBuffers() : ASE_NotPresent; }

ASIOError ASIOGetSamplePosition(ASIOSamples* position, ASIOTimeStamp* timeStamp)
{
    return Current() ? Current()->getSamplePosition(position, timeStamp) : ASE_NotPresent;
}

ASIOError ASIOControlPanel() { return Current() ? Current()->controlPanel() : ASE_NotPresent; }
