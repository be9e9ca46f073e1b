// Without a window system: no editor frames, menus or file dialogs; messages go to stderr.
#if !defined(_WIN32)
#include "host/engine/HostShell.h"
#include "host/engine/Plugin.h"

#include <cstdio>

void CPlugin::OpenEditor() {}
void CPlugin::InitEditorWindow() {}
// The plug-in hears of the close before the pointer is cleared, and only if an editor counted as
// open. A second call therefore sends nothing.
void CPlugin::CloseEditor()
{
    if (editorWindow && effect)
        Dispatch(effEditClose, 0, 0, nullptr, 0.0f);
    editorWindow = nullptr;
}
void CPlugin::DestroyEditorFrame()
{
    editorWindow = nullptr;
}
int CPlugin::ShowProgramMenu(void*)
{
    return 0;
}
int CPlugin::ShowEditorMenu()
{
    return 0;
}
void CPlugin::ShowSlotMenu(void*, bool, CInstrument*, int) {}
void CPlugin::LoadFxpDialog() {}
void CPlugin::SaveFxpDialog() {}
void CPlugin::LoadFxbDialog() {}
void CPlugin::SaveFxbDialog() {}

// Answers as a dismissed popup does: an empty path and 0.
int ChoosePluginPath(bool, char* out, size_t outSize)
{
    if (out && outSize)
        out[0] = 0;
    return 0;
}

void SetPluginWaitCursor(bool) {}

void HostPlatformMessage(const char* text, const char* caption)
{
    std::fprintf(stderr, "[%s] %s\n", caption ? caption : "", text ? text : "");
}

// Nobody can answer here, so the question is printed and taken as No; callers must be able to go
// on from that.
bool HostPlatformAskYesNo(const char* text, const char* caption)
{
    std::fprintf(stderr, "[%s] %s (answered No)\n", caption ? caption : "", text ? text : "");
    return false;
}
#endif
