// The note editor without a window system: the model works, nothing is drawn.
#include "host/controls/PianoRollCtrl.h"

#include "host/controls/ControlPlatform.h"

// Keeps the note editor's model current with no painting: Draw and RepaintWithBand both lead to
// Redraw, which settles the geometry before mirroring the drums.
void CPianoRollCtrlEx::CreatePictures() {}
void CPianoRollCtrlEx::FreePictures() {}
void CPianoRollCtrlEx::Draw() { Redraw(false); }
// The flag is ignored, since there is no screen to copy to; callers still rely on Redraw for its
// two model updates.
void CPianoRollCtrlEx::Redraw(bool) { SyncGeometry(); MirrorDrums(); }
void CPianoRollCtrlEx::DrawGrid(int32_t, int32_t) {}
void CPianoRollCtrlEx::PaintNote(HDC, const CNote&, bool, int, int, bool) {}
void CPianoRollCtrlEx::DrawNotes(int32_t, bool) {}
void CPianoRollCtrlEx::DrawStepNumbers(int32_t, bool) {}
void CPianoRollCtrlEx::RedrawSteps(int32_t, int32_t) {}
void CPianoRollCtrlEx::RepaintWithBand(int32_t, int32_t, int32_t, int32_t) { Redraw(false); }
void CPianoRollCtrlEx::SetCursor(NoteCursor) {}
void CPianoRollCtrlEx::Pause(int32_t) {}
void CPianoRollCtrlEx::UpdateEditMenu() {}
void CPianoRollCtrlEx::ShowMidiChannelMenu() {}
