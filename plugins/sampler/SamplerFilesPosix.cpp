/*
 * Puts a finished file over its target; POSIX rename replaces an existing one atomically.
 */
#include <cstdio>

#include "plugins/sampler/SamplerFiles.h"

namespace sampler {

bool MoveFileOver(const char* from, const char* to)
{
    return std::rename(from, to) == 0;
}

} // namespace sampler
