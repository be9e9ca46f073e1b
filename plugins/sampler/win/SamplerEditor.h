// KovaSampler's editor: one slot at a time, chosen by sixteen slot buttons, with its knobs and
// switches, the waveform view of its sample and the sample menu. Threads other than the
// frame's only note what changed (SamplerEditorLink); idle shows it.
#pragma once

#include "plugins/framework/editor/KovaControls.h"
#include "plugins/framework/editor/KovaEditorBase.h"
#include "plugins/framework/editor/KovaSampleFiles.h"
#include "plugins/framework/editor/KovaWave.h"
#include "plugins/sampler/KovaSampler.h"

#include <atomic>
#include <cstdint>

class CTextEdit;
class CTextLabel;

class KovaEditor : public KovaEditorBase, public sampler::SamplerEditorLink, public KovaTagMapper {
public:
    static constexpr int32_t kWidth = 854;
    static constexpr int32_t kHeight = 232;
    static constexpr int32_t kLogoBitmap = 20200;
    enum Tag {
        kTagMenu = 0,
        kTagWave = 20,
        kTagNext = 22,
        kTagPrevious = 23,
        kTagAddSlot = 24,
        kTagRemoveSlot = 25,
        kTagFollow = 26,
        kTagSolo = 27,
        kTagRootKey = 28,
        kTagWeb = 29,
        kTagFirstSlot = 30, // 30..45
    };

    explicit KovaEditor(KovaSamplerEffect* effect);
    ~KovaEditor() override;

    bool open(void* parentWindow) override;
    void close() override;
    void idle() override;
    void valueChanged(CDrawContext* context, CControl* control) override;
    int32_t MapTag(int32_t tag) const override;

    // ---- SamplerEditorLink: any thread
    void BeginSampleChange() override;
    void EndSampleChange() override;
    void SlotsChanged() override { slotsPending.store(true); }
    void ParameterChanged(int slot, int kind, float value) override;

    // GUI thread.
    void RefreshSlotView();
    void UpdateSlotButtons();
    bool ChooseSampleFile(int32_t slot);
    bool SaveWaveDialog(char* path, size_t cap);

    int32_t SelectedSlot() const { return selectedSlot.load(); }

private:
    void ShowKind(int32_t kind);
    void ShowRootKey();
    void ApplyPending();
    void InstallSample();
    void SelectSlot(int32_t slot);
    // The slot takes the file when it loads; false (nothing changed) otherwise.
    bool SetSlotFile(const char* path);
    void TakeFolderFile(const char* name);
    void SampleMenu();
    void Browse(bool next);
    void SlotButton(int32_t slot, CKovaSwitch* button);
    void Automate(int32_t kind, float value);
    CControl* KindControl(int32_t kind) const { return kind > 0 && kind < 16 ? kindControls[kind] : nullptr; }

    KovaSamplerEffect* fx;
    sampler::SamplerEngine& engine;
    KovaSampleHandOff sampleHandOff;
    std::atomic<bool> isOpen{false};
    std::atomic<int32_t> selectedSlot{0};
    char filePath[kKovaDialogPathSize] = {};

    std::atomic<bool> slotsPending{false};
    std::atomic<bool> installPending{false};
    std::atomic<bool> renderPending{false};
    std::atomic<uint32_t> pendingKinds{0};

    CKovaWave* wave = nullptr;
    CKovaSwitch* follow = nullptr;
    CTextLabel* fileName = nullptr;
    CTextLabel* pathLine = nullptr;
    CTextEdit* rootKey = nullptr;
    CKovaSwitch* solo = nullptr;
    CControl* kindControls[16] = {};
    CKovaSwitch* slotButtons[sampler::kSlotCount] = {};
};

// The effect as the DLL builds it, with its editor.
class KovaSamplerWithEditor : public KovaSamplerEffect {
public:
    KovaSamplerWithEditor(audioMasterCallback host, sampler::SamplerHost* platform);
    ~KovaSamplerWithEditor() override;
};
