/*
 * Lays out the reverb's editor as a constant table of controls and hands it to the editor
 * framework when the effect is constructed. Knob rows carry a function that turns the knob's value
 * into text through the KovaFx formatters. TagToParameter leads back from a control's tag to the
 * effect's parameter.
 */
#include "plugins/reverb/win/ReverbEditor.h"

#include "plugins/framework/editor/KovaFxEditor.h"

namespace {

// t is a bare pointer, so the caller must supply room for kKovaValueTextSize characters.
void PreDelayText(char* t, float x)
{
    KovaFx::FormatPreDelayMs(t, kKovaValueTextSize, x);
}
void RoomSizeText(char* t, float x)
{
    KovaFx::FormatRoomSize(t, kKovaValueTextSize, x);
}
void ValueText(char* t, float x)
{
    KovaFx::FormatValue(t, kKovaValueTextSize, x);
}
void LowCutText(char* t, float x)
{
    KovaFx::FormatLowCutHz(t, kKovaValueTextSize, x);
}
void BipolarText(char* t, float x)
{
    KovaFx::FormatBipolar(t, kKovaValueTextSize, x);
}
void LevelText(char* t, float x)
{
    KovaFx::FormatEffectLevelDb(t, kKovaValueTextSize, x);
}

using C = KovaFxControl;
// Tags 0 to 7 must keep the order of KovaReverb::Param: knob 3 is kLowCut, switch 7 is kMono.
const KovaFxControl kControls[] = {
    {C::Knob, 0, CRect(13, 46, 54, 103), "Pre Delay", 20000, PreDelayText, false},
    {C::Knob, 1, CRect(63, 46, 104, 103), "Size", 20000, RoomSizeText, false},
    {C::Knob, 2, CRect(113, 46, 154, 103), "HI Damp", 20000, ValueText, false},
    {C::Knob, 3, CRect(163, 46, 204, 103), "LOW Cut", 20000, LowCutText, true},
    {C::Knob, 4, CRect(223, 46, 264, 103), "Early Ref", 20000, ValueText, false},
    {C::Knob, 5, CRect(273, 46, 314, 103), "DIR/EFF", 20000, BipolarText, true},
    {C::Knob, 6, CRect(363, 46, 404, 103), "Level", 20000, LevelText, true},
    {C::Switch, 7, CRect(323, 66, 355, 82), nullptr, 20001, nullptr, false},
    {C::Meter, 9, CRect(413, 46, 423, 106), nullptr, 20030, nullptr, false},
    {C::Meter, 10, CRect(425, 46, 435, 106), nullptr, 20030, nullptr, false},
    {C::Title, 12, CRect(20, 0, 141, 24), nullptr, 20102, nullptr, false},
    {C::Web, 11, CRect(270, 4, 436, 24), nullptr, 20101, nullptr, false},
};

// The count comes from the array itself, so adding a row needs no second edit.
const KovaFxLayout kLayout{kControls, (int32_t)(sizeof(kControls) / sizeof(kControls[0])),
                           KovaEditor::kBackgroundBitmap, CColor{72, 72, 72, 255}};

} // namespace

// kNumParams is 8: tag 7 returns 7, while meter tag 9 returns -1.
int32_t TagToParameter(int32_t tag)
{
    return tag >= 0 && tag < KovaReverb::kNumParams ? tag : -1;
}

KovaReverbWithEditor::KovaReverbWithEditor(audioMasterCallback host) : KovaFxWithEditor(host, kLayout) {}
