// The KovaDrums DLL: the entry point, with the MP3 progress window and the editor.
#include "plugins/drums/KovaDrums.h"
#include "plugins/drums/win/DrumEditor.h"
#include "plugins/drums/win/DrumProgressWin.h"

namespace {

class KovaDrumsWin : public KovaDrums {
  public:
    explicit KovaDrumsWin(audioMasterCallback host) : KovaDrums(host)
    {
        SetMp3Progress(&CreateDrumProgress);
        new KovaEditor(this); // registers itself
    }
    // The editor goes while the effect it shows is still whole.
    ~KovaDrumsWin() override
    {
        StopLoader(); // no load hands a sample to the editor while it goes
        AEffEditor* e = editor;
        editor = nullptr;
        delete e;
    }
};

} // namespace

KOVA_PLUGIN_ENTRY(KovaDrumsWin)
