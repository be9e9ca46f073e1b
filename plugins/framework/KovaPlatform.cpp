/*
 * Routes requests for resources and the base folder to an installed provider, or to the platform's
 * own when none is set, and brings their results into one form.
 */
#include "plugins/framework/KovaPlatform.h"

#include <atomic>

namespace {
std::atomic<KovaResourceFinder> resourceFinder {nullptr};
std::atomic<KovaBaseFolderReader> baseFolderReader {nullptr};
} // namespace

bool KovaFindResource(const char* type, int id, const void** data, size_t* size)
{
    if (!type || !data || !size)
        return false;
    *data = nullptr;
    *size = 0;
    // Loaded once, so the pointer tested is the one called.
    KovaResourceFinder f = resourceFinder.load();
    bool found = f ? f(type, id, data, size) : KovaPlatformFindResource(type, id, data, size);
    // Null data or zero size counts as not found.
    return found && *data && *size;
}

void KovaSetResourceFinder(KovaResourceFinder finder)
{
    resourceFinder.store(finder);
}

void KovaReadSharedBaseFolder(char* buf, size_t cap)
{
    if (!buf || cap == 0)
        return;
    buf[0] = 0;
    KovaBaseFolderReader r = baseFolderReader.load();
    if (r)
        r(buf, cap);
    else
        KovaPlatformReadBaseFolder(buf, cap);
    // Terminates the text even if a provider filled the whole buffer.
    buf[cap - 1] = 0;
}

void KovaSetBaseFolderReader(KovaBaseFolderReader reader)
{
    baseFolderReader.store(reader);
}
