/*
 * Builds an effect's window from its layout table and keeps controls and parameters in step. User
 * changes go through valueChanged to the effect. Changes from elsewhere only set bits in
 * pendingParams, and idle later reads the current values on the window's thread and moves the
 * controls. The control and meter pointers are valid only while the frame is open, so open fills
 * them and close clears them.
 */
#include "plugins/framework/editor/KovaFxEditor.h"

KovaEditor::KovaEditor(KovaFxEffect* effect, const KovaFxLayout& l)
    : KovaEditorBase(effect, l.backgroundBitmap), fx(effect), layout(l)
{
}

KovaEditor::~KovaEditor()
{
    // Closing here leaves no frame for the base destructor, which runs when this class's members
    // are already gone.
    if (frame)
        close();
}

bool KovaEditor::open(void* parentWindow)
{
    if (frame)
        close();
    OpenFrame(parentWindow);

    // One bitmap serves all the knobs; the reference held here is dropped after the loop.
    CBitmap* knob = new CBitmap(20000);
    for (int32_t i = 0; i < layout.count; ++i) {
        const KovaFxControl& c = layout.controls[i];
        CControl* control = nullptr;
        switch (c.kind) {
        case KovaFxControl::Knob: {
            auto* k = new CKovaKnob(c.rect, this, c.tag, knob, c.caption, layout.pointerColour);
            k->formatter = c.formatter;
            if (c.bipolar) {
                k->bipolar = true;
                k->centre = 0.5f;
            }
            control = k;
            break;
        }
        case KovaFxControl::Meter: {
            CBitmap* bm = new CBitmap(c.bitmap);
            auto* vu = new CKovaVu(c.rect, this, c.tag, bm);
            bm->forget();
            // The layout's order decides the channel: idle feeds the first meter from the left
            // peak and the second from the right.
            if (meters[0] == nullptr)
                meters[0] = vu;
            else
                meters[1] = vu;
            control = vu;
            break;
        }
        case KovaFxControl::Switch:
        case KovaFxControl::Title:
        case KovaFxControl::Web: {
            CBitmap* bm = new CBitmap(c.bitmap);
            control = new CKovaSwitch(c.rect, this, c.tag, bm);
            bm->forget();
            break;
        }
        }
        if (c.tag >= 0 && c.tag < fx->getAeffect()->numParams && c.tag < kMaxParams &&
            (c.kind == KovaFxControl::Knob || c.kind == KovaFxControl::Switch))
            paramControls[c.tag] = control;
        frame->addView(control);
    }
    knob->forget();
    // Cleared before the controls are read. A change that arrives during the refresh sets its bit
    // again and reaches the control at the next idle; in the reverse order it could be lost.
    pendingParams.store(0);
    RefreshControls();
    isOpen = true;
    return true;
}

void KovaEditor::close()
{
    isOpen = false;
    // The frame's teardown releases its views, so these pointers have to be cleared before they
    // dangle.
    for (auto& c : paramControls)
        c = nullptr;
    meters[0] = meters[1] = nullptr;
    CloseFrame();
    AEffGUIEditor::close();
}

void KovaEditor::RefreshControls()
{
    const VstInt32 n = fx->getAeffect()->numParams;
    for (VstInt32 i = 0; i < n && i < kMaxParams; ++i)
        if (paramControls[i])
            paramControls[i]->setValue(fx->getParameter(i));
}

void KovaEditor::setParameter(VstInt32 index, float)
{
    // The value itself is not kept: index 3 just sets bit 3 (mask 8), and several changes before
    // the next idle cost one update with the latest value.
    if (index >= 0 && index < kMaxParams)
        pendingParams.fetch_or(1u << index, std::memory_order_release);
}

void KovaEditor::ParametersChanged()
{
    pendingParams.store((1u << kMaxParams) - 1, std::memory_order_release);
}

void KovaEditor::ApplyPendingParameters()
{
    // Reading and clearing in one step keeps a bit that another thread sets meanwhile for the next
    // round.
    uint32_t pending = pendingParams.exchange(0, std::memory_order_acquire);
    if (!pending)
        return;
    for (int32_t i = 0; i < kMaxParams; ++i)
        if ((pending & (1u << i)) && paramControls[i])
            paramControls[i]->setValue(fx->getParameter(i));
}

void KovaEditor::idle()
{
    // Decays ahead of the window check, so the peaks fall on a call without a frame too.
    fx->ScalePeaks(0.9f);
    if (!frame || !frame->onGuiThread())
        return;
    if (meters[0])
        meters[0]->setLevel(fx->PeakLeft());
    if (meters[1])
        meters[1]->setLevel(fx->PeakRight());
    ApplyPendingParameters();
    FrameIdle();
}

void KovaEditor::valueChanged(CDrawContext*, CControl* control)
{
    const int32_t tag = control->getTag();
    for (int32_t i = 0; i < layout.count; ++i) {
        const KovaFxControl& c = layout.controls[i];
        if (c.tag != tag)
            continue;
        if (c.kind == KovaFxControl::Knob || c.kind == KovaFxControl::Switch) {
            if (tag >= 0 && tag < fx->getAeffect()->numParams)
                fx->setParameterAutomated(tag, control->getValue());
        } else if (c.kind == KovaFxControl::Web) {
            char web[260];
            KovaOpenWebPage(KovaWebAddress(web, sizeof web));
            // The control acts as a push button: it returns to zero so that it does not stay
            // pressed.
            control->setValue(0.0f);
        }
        break;
    }
    control->setDirty(true);
}
