// The MIDI input device: opened by name, its callback only queues what arrives.
#include <windows.h>
#include <mmsystem.h>

#include <cstring>

#include "common/win/UiSeam.h"
#include "host/engine/Audio.h"
#include "host/engine/AudioDevice.h"
#include "host/engine/HostTime.h"
#include "host/engine/MidiEngine.h"
#include "host/engine/Plugin.h"
#include "host/engine/win/MidiInWin.h"
#include "host/engine/win/Settings.h"
#include "host/engine/win/TextWin.h"

namespace {
HMIDIIN midiIn = nullptr;
std::atomic<uint8_t> acceptMidi{0};
} // namespace

void CALLBACK MidiInCallback(HMIDIIN, UINT message, DWORD_PTR, DWORD_PTR param1, DWORD_PTR param2)
{
    // Only short messages: the first parameter of the other kinds is no packed message (a long
    // message's is a header's address).
    if (message != MIM_DATA || !acceptMidi.load())
        return;
    PushMidiInMessage(MakeMidiInMessage((uint32_t)param1, (uint32_t)param2, HostTimeMs()));
}

void EnableMidiInQueue(bool enable) { acceptMidi.store(enable ? 1 : 0); }

void CAudio::OpenMidiIn()
{
    if (midiIn) {
        midiInClose(midiIn);
        midiIn = nullptr;
    }
    // The queue takes messages once an engine that drains it has opened its input.
    EnableMidiInQueue(true);
    const UINT count = midiInGetNumDevs();
    char name[260] = "";
    SettingsReadString("AudioSettings", "MidiInDevice", name);
    if (std::strncmp(name, "OFF", 4) == 0 || count == 0)
        return;
    for (UINT i = 0; i < count; ++i) {
        MIDIINCAPSA caps;
        if (midiInGetDevCapsA(i, &caps, sizeof caps) != MMSYSERR_NOERROR)
            continue;
        caps.szPname[sizeof caps.szPname - 1] = 0;
        if (std::strncmp(caps.szPname, name, 32) != 0)
            continue;
        HMIDIIN handle = nullptr;
        if (midiInOpen(&handle, i, (DWORD_PTR)MidiInCallback, 0, CALLBACK_FUNCTION) == MMSYSERR_NOERROR) {
            midiIn = handle;
            midiInStart(handle);
        } else {
            char localized[256] = "";
            LoadLocalizedString(localized, 107);
            char text[600];
            FormatDeviceError(text, (int)sizeof text, "%s MIDI: %s", localized, caps.szPname);
            UiMessageBox(nullptr, text, kDeviceErrorCaption, MB_OK | MB_TOPMOST);
        }
        return;
    }
}

void InvalidateProgramHeader(CPlugin* plugin)
{
    if (!plugin || !plugin->editorWindow)
        return;
    RECT header = {3, 3, 305, 26};
    InvalidateRect(static_cast<HWND>(plugin->editorWindow), &header, FALSE);
}
