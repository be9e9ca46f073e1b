#include "common/SafeFile.h"

#if !defined(_WIN32)
#include <cstdio>

bool ReplaceFileWith(const char* temp, const char* target)
{
    return temp && target && std::rename(temp, target) == 0;
}
#endif

std::string TemporaryPathFor(const char* path)
{
    return std::string(path ? path : "") + ".tmp";
}

bool WriteFileThroughTemporary(const char* path, const std::function<bool(std::FILE*)>& write)
{
    if (!path || !path[0])
        return false;
    std::string temp = TemporaryPathFor(path);
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f)
        return false;
    bool ok = write(f) && !std::ferror(f);
    ok = std::fflush(f) == 0 && ok;
    ok = std::fclose(f) == 0 && ok;
    if (ok)
        ok = ReplaceFileWith(temp.c_str(), path);
    if (!ok)
        std::remove(temp.c_str());
    return ok;
}
