/*
 * Moves a file, replacing any target, and waits for the disk.
 */
#include <windows.h>

#include "host/shell/ProjectFiles.h"

bool MoveFileOver(const char* from, const char* to)
{
    return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}
