// The editor base of the plug-ins: an AEffEditor that shows a CFrame in the host's window.
#pragma once

#include "sdk/vst/AudioEffect.h"
#include "sdk/vstgui/vstgui.h"

class AEffGUIEditor : public AEffEditor {
public:
    // Registers itself as the effect's editor (which announces an editor to the host).
    explicit AEffGUIEditor(AudioEffect* effect);
    ~AEffGUIEditor() override;

    bool getRect(ERect** rect) override;
    bool open(void* parentWindow) override;
    void close() override;
    // Redraws what changed, unless a gesture's idle step is running.
    void idle() override;

    // The effect reports a parameter change here; the default does nothing.
    virtual void setParameter(VstInt32 index, float value);

    // A gesture on parameter index begins or ends: tells the host.
    virtual void beginEdit(VstInt32 index);
    virtual void endEdit(VstInt32 index);

    // The idle step of a running gesture: window messages, redraw, then the host's idle.
    virtual void doIdleStuff();

    CFrame* getFrame() const { return frame; }
    AudioEffect* getEffect() const { return effect; }
    bool isInIdleStuff() const { return inIdleStuff; }

protected:
    ERect rect{};
    CFrame* frame = nullptr;
    bool inIdleStuff = false;
};
