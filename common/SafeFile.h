// Every file the program writes goes through a temporary file beside its target ("<path>.tmp"),
// moved over the target in one step only when it is complete; a failed write leaves the target
// as it was and removes the temporary file.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

// The temporary name beside a target.
std::string TemporaryPathFor(const char* path);
// Moves temp over target, replacing it (written through to the disk on Windows).
bool ReplaceFileWith(const char* temp, const char* target);
// Moves temp to path only when no file has that name; false otherwise.
bool MoveFileToFreeName(const char* temp, const char* path);
// Moves temp beside target under the first name no file has: target itself, then "name (2).ext",
// "name (3).ext", ... Returns the name it took; empty when none could be taken (temp stays).
std::string MoveBesideUnderFreeName(const char* temp, const char* target);
// Opens the temporary file, lets write fill it and moves it over path. False (the target
// untouched, the temporary file removed) when it cannot be opened, write returns false, a write
// failed or the move failed.
bool WriteFileThroughTemporary(const char* path, const std::function<bool(std::FILE*)>& write);
// A scratch file for bytes the program only reads back (opened "w+b"; removed when closed), or
// null when none can be made.
std::FILE* OpenScratchFile();
