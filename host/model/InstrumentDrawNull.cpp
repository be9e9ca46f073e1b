// Without a window system the strip paints nothing (the Windows builds paint in win/).
#ifndef _WIN32
#include "host/model/Instrument.h"

void CInstrument::PaintStrip() {}
#endif
