/*
 * Holds the window side of a plug-in editor: its size, its backdrop and the frame that carries the
 * views. Both constructors fix the size and start OLE on the calling thread, and the destructor
 * ends it. In between, the frame can be opened and closed repeatedly, while the backdrop is kept
 * from one opening to the next.
 */
#include "plugins/framework/editor/KovaEditorBase.h"

#include <windows.h>
#include <ole2.h>

KovaEditorBase::KovaEditorBase(AudioEffect* effect, int32_t backgroundBitmap) : AEffGUIEditor(effect)
{
    background = new CBitmap(backgroundBitmap);
    rect.left = 0;
    rect.top = 0;
    rect.right = (int16_t)background->getWidth();
    rect.bottom = (int16_t)background->getHeight();
    StartOle();
}

KovaEditorBase::KovaEditorBase(AudioEffect* effect, int32_t width, int32_t height, const CColor& colour)
    : AEffGUIEditor(effect), backgroundColour(colour)
{
    rect.left = 0;
    rect.top = 0;
    rect.right = (int16_t)width;
    rect.bottom = (int16_t)height;
    StartOle();
}

KovaEditorBase::~KovaEditorBase()
{
    CloseFrame();
    if (background)
        background->forget();
    background = nullptr;
    // Released only after a successful start, and only on the thread that started it.
    if (oleStarted && GetCurrentThreadId() == oleThread)
        OleUninitialize();
}

void KovaEditorBase::StartOle()
{
    // A thread where OLE already runs answers S_FALSE, which counts as success and also needs its
    // own OleUninitialize.
    oleStarted = SUCCEEDED(OleInitialize(nullptr));
    oleThread = GetCurrentThreadId();
}

void KovaEditorBase::OpenFrame(void* parentWindow)
{
    if (frame)
        CloseFrame();
    AEffGUIEditor::open(parentWindow);
    frame = new CFrame(CRect(0, 0, rect.right, rect.bottom), parentWindow, this);
    if (background)
        frame->setBackground(background);
    else
        frame->setBackgroundColor(backgroundColour);
}

void KovaEditorBase::CloseFrame()
{
    if (frame) {
        // The member is cleared first, so code that runs during the teardown already finds no
        // frame.
        CFrame* f = frame;
        frame = nullptr;
        f->forget();
    }
}

void KovaEditorBase::FrameIdle()
{
    if (OnFrameThread() && !inIdleStuff)
        frame->idle();
}

void KovaEditorBase::AddLogo(int32_t bitmap, CCoord x, CCoord y)
{
    if (!frame)
        return;
    CBitmap* bm = new CBitmap(bitmap);
    auto* logo = new CView(CRect(x, y, x + bm->getWidth(), y + bm->getHeight()));
    logo->setBackground(bm);
    logo->setMouseEnabled(false);
    // The view keeps its own reference, so the creator's is dropped here.
    bm->forget();
    frame->addView(logo);
}
