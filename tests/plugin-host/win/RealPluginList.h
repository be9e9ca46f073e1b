// The system's own plug-in DLLs of this build (the generated RealPlugins.h) and their paths as
// the program under wine names them.
#pragma once
#include "RealPlugins.h"
#include "tests/engine/win/WindowsPath.h"

namespace realplugins {

struct RealPlugin {
    const char* name;
    const char* path;
};

// Ends with a null name.
inline const RealPlugin kRealPlugins[] = {KOVA_REAL_PLUGINS{nullptr, nullptr}};

// The build's paths are the build machine's; under wine its root is drive Z:.
using winetest::WindowsPath;

} // namespace realplugins
