// The editor of the effect plug-ins (KovaReverb, KovaFlanger): knobs, switches and two meters
// on a background bitmap, described by a table of controls.
#pragma once

#include "plugins/framework/editor/KovaControls.h"
#include "plugins/framework/editor/KovaEditorBase.h"
#include "plugins/fxframe/KovaFxEffect.h"

#include <atomic>
#include <cstdint>

struct KovaFxControl {
    enum Kind { Knob, Switch, Meter, Title, Web } kind;
    int32_t tag;
    CRect rect;
    const char* caption; // knobs
    int32_t bitmap;      // resource id
    KovaFormatter formatter;
    bool bipolar;        // knobs: bipolar with centre 0.5
};

struct KovaFxLayout {
    const KovaFxControl* controls;
    int32_t count;
    int32_t backgroundBitmap; // its size is the editor's size
    CColor pointerColour;
};

class KovaEditor : public KovaEditorBase {
public:
    static constexpr int kBackgroundBitmap = 20100;
    static constexpr int kMaxParams = KovaFxEffect::kMaxParams;

    KovaEditor(KovaFxEffect* effect, const KovaFxLayout& layout);
    ~KovaEditor() override;

    bool open(void* parentWindow) override;
    void close() override;
    // Decays the meters, shows parameter changes, redraws what changed.
    void idle() override;
    void valueChanged(CDrawContext* context, CControl* control) override;

    // From the effect, on any thread: only notes which parameter changed; idle shows it.
    void setParameter(VstInt32 index, float value) override;
    void ParametersChanged();

    // Every parameter control takes its parameter's value (GUI thread).
    void RefreshControls();

    bool IsEditorOpen() const { return isOpen; }
    CControl* ParameterControl(int32_t index) const
    {
        return index >= 0 && index < kMaxParams ? paramControls[index] : nullptr;
    }
    CKovaVu* Meter(int side) const { return side == 0 || side == 1 ? meters[side] : nullptr; }

private:
    void ApplyPendingParameters();

    KovaFxEffect* fx;
    KovaFxLayout layout;
    bool isOpen = false;
    CControl* paramControls[kMaxParams] = {};
    CKovaVu* meters[2] = {};
    std::atomic<uint32_t> pendingParams{0};
};

// An effect as its DLL builds it: the effect with this editor attached and told of its
// parameter changes.
template <class Effect>
class KovaFxWithEditor : public Effect {
public:
    KovaFxWithEditor(audioMasterCallback host, const KovaFxLayout& layout) : Effect(host)
    {
        new KovaEditor(this, layout); // registers itself; the effect deletes it
    }
    KovaEditor* Editor() const { return static_cast<KovaEditor*>(this->editor); }

protected:
    void ShowParameter(VstInt32 index, float value) override
    {
        if (KovaEditor* e = Editor())
            e->setParameter(index, value);
    }
    void ShowAllParameters() override
    {
        if (KovaEditor* e = Editor())
            e->ParametersChanged();
    }
};
