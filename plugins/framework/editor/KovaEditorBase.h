// What every plug-in editor sets up the same way: its rectangle, its background (a bitmap
// whose size is the editor's, or a plain colour), OLE for its thread, and the frame that holds
// its controls.
#pragma once

#include "sdk/vstgui/aeffguieditor.h"

#include <cstdint>

class KovaEditorBase : public AEffGUIEditor, public CControlListener {
public:
    // The editor over a background bitmap; its size is the editor's.
    KovaEditorBase(AudioEffect* effect, int32_t backgroundBitmap);
    // The editor of the given size over a plain colour.
    KovaEditorBase(AudioEffect* effect, int32_t width, int32_t height, const CColor& colour);
    ~KovaEditorBase() override;

protected:
    // Creates the frame in the host's window (an open frame is closed first).
    void OpenFrame(void* parentWindow);
    // Releases the frame and with it every control.
    void CloseFrame();
    // The plug-in's name (a bitmap of the plug-in) at the top-left corner x, y of the frame.
    void AddLogo(int32_t bitmap, CCoord x, CCoord y);
    // The frame's idle when the caller is on the frame's thread and no gesture idles.
    void FrameIdle();
    bool OnFrameThread() const { return frame && frame->onGuiThread(); }

    CBitmap* background = nullptr;
    CColor backgroundColour{48, 48, 48, 255};

private:
    void StartOle();
    bool oleStarted = false;
    unsigned long oleThread = 0;
};
