#include <windows.h>

#include "common/SafeFile.h"

bool ReplaceFileWith(const char* temp, const char* target)
{
    return temp && target && MoveFileExA(temp, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}
