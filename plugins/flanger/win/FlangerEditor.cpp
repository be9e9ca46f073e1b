/*
 * Describes the flanger's editor as data and hands it to the framework: a table of controls, a
 * background bitmap and a colour form the layout that the constructor passes to KovaFxWithEditor.
 * The small text functions adapt the shared formatters to the table's signature by filling in the
 * buffer size.
 */
#include "plugins/flanger/win/FlangerEditor.h"

#include "plugins/framework/editor/KovaFxEditor.h"

namespace {

void TimeText(char* t, float x)
{
    KovaFx::FormatTimeMs(t, kKovaValueTextSize, x);
}
void RateText(char* t, float x)
{
    KovaFx::FormatRateHz(t, kKovaValueTextSize, x);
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
// Knob tags equal the KovaFlanger parameter indices, so the two orders must stay in step.
const KovaFxControl kControls[] = {
    {C::Knob, 0, CRect(13, 46, 54, 103), "Time", 20000, TimeText, false},
    {C::Knob, 1, CRect(63, 46, 104, 103), "Rate", 20000, RateText, false},
    {C::Knob, 2, CRect(113, 46, 154, 103), "Depth", 20000, nullptr, false},
    {C::Knob, 3, CRect(163, 46, 204, 103), "Feedback", 20000, nullptr, false},
    {C::Knob, 4, CRect(223, 46, 264, 103), "DIR/EFF", 20000, BipolarText, true},
    {C::Knob, 5, CRect(273, 46, 314, 103), "Level", 20000, LevelText, true},
    {C::Meter, 7, CRect(323, 41, 333, 101), nullptr, 20030, nullptr, false},
    {C::Meter, 8, CRect(335, 41, 345, 101), nullptr, 20030, nullptr, false},
    {C::Title, 10, CRect(20, 0, 142, 24), nullptr, 20102, nullptr, false},
    {C::Web, 9, CRect(178, 4, 344, 24), nullptr, 20101, nullptr, false},
};

const KovaFxLayout kLayout{kControls, (int32_t)(sizeof(kControls) / sizeof(kControls[0])),
                           KovaEditor::kBackgroundBitmap, CColor{72, 72, 72, 255}};

} // namespace

// Tag 5 maps to kLevel, while a meter's 7 gives -1 and so opens no edit.
int32_t TagToParameter(int32_t tag)
{
    return tag >= 0 && tag < KovaFlanger::kNumParams ? tag : -1;
}

KovaFlangerWithEditor::KovaFlangerWithEditor(audioMasterCallback host) : KovaFxWithEditor(host, kLayout) {}
