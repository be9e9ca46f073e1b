// KovaSampler's Windows side of the engine: the format message and the MP3 progress window.
#pragma once

#include <windows.h>

#include "plugins/sampler/SamplerEngine.h"
#include "plugins/sampler/SamplerFiles.h"

class SamplerPlatformWin : public sampler::SamplerHost {
  public:
    void ShowFormatError() override;
    void Mp3ProgressOpen(const char* path) override;
    void Mp3ProgressShow(int dots) override;
    void Mp3ProgressClose() override;

  private:
    HWND progress = nullptr;
    char progressPath[sampler::kMaxPathLength] = {};
};

// The module that holds this code (the plug-in DLL).
HINSTANCE SamplerModule();
