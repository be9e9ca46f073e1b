// The strip menu as a popup (built, not tracked), for the strip's menu button and for tests.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

class CInstrument;

HMENU BuildStripMenu(CInstrument* strip, std::vector<std::string>& instrumentFiles,
                     std::vector<std::string>& patternFiles);
