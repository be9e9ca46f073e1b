// KovaSynthI's editor: one control for every parameter, three envelope graphs, the MONO switch
// and the web link on a 973 x 220 background. And the effect as the DLL builds it, with the
// editor attached.
#pragma once

#include "plugins/framework/editor/KovaControls.h"
#include "plugins/framework/editor/KovaEditorBase.h"
#include "plugins/synth/KovaSynth.h"

#include <atomic>
#include <cstdint>

class KovaEditor : public KovaEditorBase {
public:
    static constexpr int kBackgroundBitmap = 20004;
    static constexpr int kNumKinds = synth::kNumKinds;
    static constexpr int32_t kTagDcoEnvelope = 69;
    static constexpr int32_t kTagOutputEnvelope = 70;
    static constexpr int32_t kTagFilterEnvelope = 71;
    static constexpr int32_t kTagWeb = 74;

    explicit KovaEditor(KovaSynth* effect);
    ~KovaEditor() override;

    bool open(void* parentWindow) override;
    void close() override;
    // Shows the parameter changes noted since the last idle, then redraws what changed.
    void idle() override;
    void valueChanged(CDrawContext* context, CControl* control) override;

    // From the effect, on any thread: only notes the change; idle shows it.
    void setParameter(VstInt32 index, float value) override;
    void ParametersChanged();

    // Every control takes the live value of its parameter (GUI thread).
    void RefreshControls();

    bool IsEditorOpen() const { return isOpen; }
    CControl* Control(int32_t tag) const { return tag >= 0 && tag < kMaxTags ? controls[tag] : nullptr; }

private:
    static constexpr int kMaxTags = 80;
    void ShowParameter(int32_t kind);
    void ApplyPending();

    KovaSynth* synthEffect;
    bool isOpen = false;
    CControl* controls[kMaxTags] = {};
    std::atomic<uint32_t> pending[3] = {};
};

class KovaSynthWithEditor : public KovaSynth {
public:
    explicit KovaSynthWithEditor(audioMasterCallback host);
    void setParameter(VstInt32 index, float value) override;
    VstInt32 setChunk(void* data, VstInt32 byteSize, bool isPreset) override;

protected:
    void ApplyProgram(VstInt32 index) override;

private:
    KovaEditor* Editor() const { return static_cast<KovaEditor*>(editor); }
};
