/*
 * Moves a file over any existing target, flushed to disk before returning.
 */
#include <windows.h>

#include "plugins/sampler/SamplerFiles.h"

namespace sampler {

bool MoveFileOver(const char* from, const char* to)
{
    return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

} // namespace sampler
