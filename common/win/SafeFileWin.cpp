#include <windows.h>

#include "common/SafeFile.h"

bool ReplaceFileWith(const char* temp, const char* target)
{
    return temp && target && MoveFileExA(temp, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool MoveFileToFreeName(const char* temp, const char* path)
{
    // Without MOVEFILE_REPLACE_EXISTING the move fails when the name is taken.
    return temp && path && MoveFileExA(temp, path, MOVEFILE_WRITE_THROUGH) != 0;
}
