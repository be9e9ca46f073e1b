// The KovaDrums DLL: the entry point, with the MP3 progress window.
#include "plugins/drums/KovaDrums.h"
#include "plugins/drums/win/DrumProgressWin.h"

namespace {

class KovaDrumsWin : public KovaDrums {
  public:
    explicit KovaDrumsWin(audioMasterCallback host) : KovaDrums(host) { SetMp3Progress(&CreateDrumProgress); }
};

} // namespace

KOVA_PLUGIN_ENTRY(KovaDrumsWin)
