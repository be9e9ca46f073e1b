/*
 * Puts files in place without leaving a half-written target or overwriting a file whose name is
 * taken. WriteFileThroughTemporary writes to a temporary beside the target and hands it to
 * ReplaceFileWith only after writing, flushing and closing have all succeeded.
 * MoveBesideUnderFreeName tries numbered names through MoveFileToFreeName until one is free. The
 * functions that call the system directly are built here for platforms other than Windows.
 */
#include "common/SafeFile.h"

#if !defined(_WIN32)
#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

bool ReplaceFileWith(const char* temp, const char* target)
{
    // On POSIX, rename replaces an existing target in one step, but both paths must be on the same
    // file system.
    return temp && target && std::rename(temp, target) == 0;
}

bool MoveFileToFreeName(const char* temp, const char* path)
{
    if (!temp || !path)
        return false;
    // A second link fails when the name is taken; then the first goes.
    if (link(temp, path) == 0) {
        unlink(temp);
        return true;
    }
    // A taken name is a plain refusal. Other errors, such as a file system without hard links, go
    // on to a stat check and a rename.
    if (errno == EEXIST)
        return false;
    struct stat st;
    return stat(path, &st) != 0 && std::rename(temp, path) == 0;
}

std::FILE* OpenScratchFile()
{
    return std::tmpfile();
}
#endif

std::string MoveBesideUnderFreeName(const char* temp, const char* target)
{
    if (!temp || !target || !*target)
        return std::string();
    std::string t(target);
    size_t slash = t.find_last_of("\\/");
    size_t dot = t.find_last_of('.');
    // A dot in a folder name starts no extension: "a.b/song" has none, so its second name is
    // "a.b/song (2)".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        dot = t.size();
    std::string stem = t.substr(0, dot), ext = t.substr(dot);
    for (int n = 1; n < 1000; ++n) {
        std::string name = n == 1 ? t : stem + " (" + std::to_string(n) + ")" + ext;
        if (name.size() >= 260)
            break;
        if (MoveFileToFreeName(temp, name.c_str()))
            return name;
    }
    return std::string();
}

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
    // ok stands on the right so that the flush and the close below run even after a failed write;
    // on the left it would skip them and leave the file open.
    ok = std::fflush(f) == 0 && ok;
    ok = std::fclose(f) == 0 && ok;
    if (ok)
        ok = ReplaceFileWith(temp.c_str(), path);
    if (!ok)
        std::remove(temp.c_str());
    return ok;
}
