#include <windows.h>

#include "common/SafeFile.h"

#include <cstdio>
#include <fcntl.h>
#include <io.h>

bool ReplaceFileWith(const char* temp, const char* target)
{
    return temp && target && MoveFileExA(temp, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool MoveFileToFreeName(const char* temp, const char* path)
{
    // Without MOVEFILE_REPLACE_EXISTING the move fails when the name is taken.
    return temp && path && MoveFileExA(temp, path, MOVEFILE_WRITE_THROUGH) != 0;
}

std::FILE* OpenScratchFile()
{
    // In the user's temporary folder (the C library's tmpfile would take the drive's root),
    // removed by the system when the last handle closes.
    char folder[MAX_PATH], path[MAX_PATH];
    DWORD n = GetTempPathA(MAX_PATH, folder);
    if (n == 0 || n >= MAX_PATH || GetTempFileNameA(folder, "kov", 0, path) == 0)
        return nullptr;
    HANDLE h = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        DeleteFileA(path);
        return nullptr;
    }
    int fd = _open_osfhandle((intptr_t)h, _O_RDWR | _O_BINARY);
    if (fd < 0) {
        CloseHandle(h);
        return nullptr;
    }
    std::FILE* f = _fdopen(fd, "w+b");
    if (!f)
        _close(fd);
    return f;
}
