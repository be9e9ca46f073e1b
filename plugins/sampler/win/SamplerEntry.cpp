// The exported entry of KovaSampler.dll.
#include "plugins/sampler/KovaSampler.h"
#include "plugins/sampler/win/SamplerEditor.h"
#include "plugins/sampler/win/SamplerPlatformWin.h"

namespace {

// Holds the platform side so that it exists before the effect uses it.
struct SamplerPlatformHolder {
    SamplerPlatformWin platform;
};

class KovaSamplerPlugin : private SamplerPlatformHolder, public KovaSamplerWithEditor {
  public:
    explicit KovaSamplerPlugin(audioMasterCallback host) : KovaSamplerWithEditor(host, &platform) {}
};

} // namespace

KOVA_PLUGIN_ENTRY(KovaSamplerPlugin)
