// Putting automated parameters back between fuzz inputs: a parameter loses its automation (song
// and pattern points, undo and redo) but keeps the parameter it addresses. Only the parameters
// that hold something are cleared: ClearEvents walks every list of all sixteen patterns.
//
// size() == 0 rather than empty(): one call instead of four in the unoptimised sanitizer build,
// where these checks run for every parameter of every input.
#pragma once

#include "host/engine/ParamEvent.h"

#include <vector>

namespace fuzzput {

inline bool NoAutomation(const CParamEvent* p)
{
    if (p->songEvents.Items().size() != 0 || p->songUndo.size() != 0 || p->songRedo.size() != 0 ||
        p->songRecorded.size() != 0)
        return false;
    for (int n = 0; n < kPatternCount; ++n) {
        if (p->patternEvents[n].Items().size() != 0 || p->patternUndo[n].size() != 0 || p->patternRedo[n].size() != 0)
            return false;
    }
    return true;
}

inline void ClearAutomation(CParamEvent* p)
{
    int32_t index = p->index, target = p->target;
    p->ClearEvents();
    p->index = index;
    p->target = target;
}

inline void ClearAutomation(const std::vector<CParamEvent*>& params)
{
    for (CParamEvent* p : params)
        if (!NoAutomation(p))
            ClearAutomation(p);
}

} // namespace fuzzput
