#include "plugins/framework/editor/KovaFxEditor.h"

#include <windows.h>
#include <ole2.h>

KovaEditor::KovaEditor(KovaFxEffect* effect, const KovaFxLayout& l) : AEffGUIEditor(effect), fx(effect), layout(l)
{
    background = new CBitmap(l.backgroundBitmap);
    rect.left = 0;
    rect.top = 0;
    rect.right = (int16_t)background->getWidth();
    rect.bottom = (int16_t)background->getHeight();
    HRESULT hr = OleInitialize(nullptr);
    oleStarted = SUCCEEDED(hr);
}

KovaEditor::~KovaEditor()
{
    if (frame)
        close();
    if (background)
        background->forget();
    background = nullptr;
    if (oleStarted)
        OleUninitialize();
}

bool KovaEditor::open(void* parentWindow)
{
    if (frame)
        close();
    AEffGUIEditor::open(parentWindow);
    frame = new CFrame(CRect(0, 0, rect.right, rect.bottom), parentWindow, this);
    frame->setBackground(background);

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
    pendingParams.store(0);
    RefreshControls();
    isOpen = true;
    return true;
}

void KovaEditor::close()
{
    isOpen = false;
    for (auto& c : paramControls)
        c = nullptr;
    meters[0] = meters[1] = nullptr;
    if (frame) {
        CFrame* f = frame;
        frame = nullptr;
        f->forget();
    }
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
    if (index >= 0 && index < kMaxParams)
        pendingParams.fetch_or(1u << index, std::memory_order_release);
}

void KovaEditor::ParametersChanged()
{
    pendingParams.store((1u << kMaxParams) - 1, std::memory_order_release);
}

void KovaEditor::ApplyPendingParameters()
{
    uint32_t pending = pendingParams.exchange(0, std::memory_order_acquire);
    if (!pending)
        return;
    for (int32_t i = 0; i < kMaxParams; ++i)
        if ((pending & (1u << i)) && paramControls[i])
            paramControls[i]->setValue(fx->getParameter(i));
}

void KovaEditor::idle()
{
    fx->ScalePeaks(0.9f);
    if (!frame || !frame->onGuiThread())
        return;
    if (meters[0])
        meters[0]->setLevel(fx->PeakLeft());
    if (meters[1])
        meters[1]->setLevel(fx->PeakRight());
    ApplyPendingParameters();
    if (!inIdleStuff)
        frame->idle();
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
            KovaOpenWebPage(kKovaWebAddress);
            control->setValue(0.0f);
        }
        break;
    }
    control->setDirty(true);
}
