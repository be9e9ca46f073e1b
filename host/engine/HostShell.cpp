/*
 * Holds the shell in force and the GUI thread's identity, both atomic because plug-in callbacks
 * consult them from other threads.
 */
#include "host/engine/HostShell.h"

#include "host/engine/Audio.h"

#include <thread>

namespace {
CHostShellDefaults g_defaultShell;
std::atomic<IHostShell*> g_shell{&g_defaultShell};
// A default id matches no running thread, so OnHostGuiThread is false everywhere until
// SetHostGuiThread runs.
std::atomic<std::thread::id> g_guiThread{std::thread::id()};
} // namespace

void CHostShellDefaults::ShowMessage(const char* text, const char* caption)
{
    HostPlatformMessage(text, caption);
}

bool CHostShellDefaults::AskYesNo(const char* text, const char* caption)
{
    return HostPlatformAskYesNo(text, caption);
}

void CHostShellDefaults::SetTempoControl(float bpm)
{
    if (CAudio* audio = GetAudio()) {
        audio->tempo = ClampTempo(bpm);
        audio->FlagPluginsForReset();
    }
}

IHostShell* GetHostShell()
{
    return g_shell.load();
}

IHostShell* SetHostShell(IHostShell* shell)
{
    // Returns the previous shell, which the caller can reinstall later; nothing is deleted here.
    return g_shell.exchange(shell ? shell : &g_defaultShell);
}

void SetHostGuiThread()
{
    g_guiThread.store(std::this_thread::get_id());
}

bool OnHostGuiThread()
{
    return g_guiThread.load() == std::this_thread::get_id();
}
