// Without a window system: the recorder panel draws nothing and has no dialogs.
#include "host/controls/RecorderCtrl.h"

void CRecorderCtrl::Draw() {}
bool RecorderChooseFile(char*, size_t)
{
    return false;
}
void RecorderEncoderMissing() {}
