// KovaDrums' editor: eight channel strips with their step grids, the waveform view of the
// selected channel, the pattern, length, mode, page and swing controls and the random-fill
// buttons. Threads other than the frame's only note what changed (DrumEditorLink); idle shows it.
#pragma once

#include "plugins/drums/DrumEditorTags.h"
#include "plugins/drums/DrumPatternSeam.h"
#include "plugins/drums/KovaDrums.h"
#include "plugins/drums/win/DrumControls.h"
#include "plugins/framework/editor/KovaEditorBase.h"
#include "plugins/framework/editor/KovaWave.h"

#include <atomic>
#include <cstdint>

class CTextEdit;
class CTextLabel;

class KovaEditor : public KovaEditorBase, public DrumEditorLink, public KovaTagMapper {
public:
    static constexpr int32_t kWidth = 1017;
    static constexpr int32_t kHeight = 566;
    static constexpr int32_t kLogoBitmap = 20200;

    explicit KovaEditor(KovaDrums* effect);
    ~KovaEditor() override;

    bool open(void* parentWindow) override;
    void close() override;
    void idle() override;
    void valueChanged(CDrawContext* context, CControl* control) override;
    int32_t MapTag(int32_t tag) const override { return DrumTagToParameter(tag, selectedChannel.load()); }

    // ---- DrumEditorLink: any thread, only notes what changed
    bool IsOpen() override { return isOpen.load(); }
    int SelectedChannel() override { return selectedChannel.load(); }
    bool BeginSampleChange() override;
    void EndSampleChange() override;
    void RefreshChannels() override { refreshPending.store(true); }
    void RenderWaveform() override { renderPending.store(true); }
    void ShowParameter(int channel, int kind) override;
    void ShowChannelNote() override { notePending.store(true); }

    // The pattern protocol's side (the default does nothing).
    void SetPatternSeam(DrumPatternSeam* seam) { patternSeam = seam ? seam : &noPattern; }

    // GUI thread.
    void RefreshChannelsNow();
    void SelectPage();
    void SelectGroup();
    void ShowChannelNoteNow();
    int32_t ChooseSampleFile(int32_t channel);
    int32_t SaveWaveDialog(int32_t channel);
    // 0 when written, -1 otherwise (the channel then stays as it was).
    int32_t WriteWaveFile(const char* path, int32_t channel);

    CKovaDrum* Strip(int32_t channel) const
    {
        return channel >= 0 && channel < kDrumChannelsInUse ? strips[channel] : nullptr;
    }
    CKovaWave* Wave() const { return wave; }

private:
    void ShowParameterNow(int32_t channel, int32_t kind);
    void ApplyPending();
    // The host's messages and the protocol's own changes, copied into the controls.
    void ApplyProtocol(uint32_t changes);
    void InstallSample();
    void SelectChannel(int32_t channel);
    void Browse(int32_t channel, bool next);
    void SampleMenu(int32_t channel);
    // The channel takes the file at path when it loads (reload, window 0..1, refresh); false,
    // nothing changed, otherwise.
    bool TakeFile(int32_t channel, const char* path);
    void Automate(int32_t channel, int32_t kind, float value);
    void StripAction(int32_t channel, int32_t sub, CControl* control);
    const CSample* ChannelSample(int32_t channel) const;

    KovaDrums* drums;
    DrumPatternSeam noPattern;
    DrumPatternSeam* patternSeam = &noPattern;
    KovaSampleHandOff sampleHandOff;

    std::atomic<bool> isOpen{false};
    std::atomic<int32_t> selectedChannel{0};
    int32_t currentPattern = 0;
    int32_t patternLength = 16;
    int32_t page = 0;
    int32_t group = -1;
    float swing = 0.0f;
    int32_t blinkCounter = 0;

    std::atomic<bool> refreshPending{false};
    std::atomic<bool> renderPending{false};
    std::atomic<bool> notePending{false};
    std::atomic<bool> installPending{false};
    std::atomic<uint32_t> pendingKinds[kDrumChannelsInUse] = {};

    CTextEdit* noteEdit = nullptr;
    CKovaSwitch* webSwitch = nullptr;
    CKovaPushButton* decay = nullptr;
    CKovaPushButton* reverse = nullptr;
    CKovaPushButton* loop = nullptr;
    CKovaWave* wave = nullptr;
    CKovaPatternSelect* patternSelect = nullptr;
    CKovaLoopSelect* loopSelect = nullptr;
    CTextLabel* pathLine = nullptr;
    CKovaPushButton* randomButtons[3] = {};
    CKovaDrum* strips[kDrumChannelsInUse] = {};
    CKovaPushButton* pageButtons[4] = {};
    CKovaPushButton* groupButtons[3] = {};
    CKovaFader* swingFader = nullptr;
};
