// KovaSampler's Windows side of the engine: the format message, the MP3 progress window, and a
// reference on the plug-in's own module for as long as the effect (and so its loader thread)
// lives: a host that frees the library without closing the effect leaves the code in place.
#pragma once

#include <windows.h>

#include "plugins/sampler/SamplerEngine.h"
#include "plugins/sampler/SamplerFiles.h"

class SamplerPlatformWin : public sampler::SamplerHost {
  public:
    SamplerPlatformWin();
    ~SamplerPlatformWin() override;
    SamplerPlatformWin(const SamplerPlatformWin&) = delete;
    SamplerPlatformWin& operator=(const SamplerPlatformWin&) = delete;

    void ShowFormatError() override;
    void Mp3ProgressOpen(const char* path) override;
    void Mp3ProgressShow(int dots) override;
    void Mp3ProgressClose() override;

  private:
    HMODULE pinned = nullptr;
    HWND progress = nullptr;
    char progressPath[sampler::kMaxPathLength] = {};
};

// The module that holds this code (the plug-in DLL).
HINSTANCE SamplerModule();
