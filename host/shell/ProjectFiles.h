// Song files (.prg): the start-up, the autosave and the exit read and write the song through
// these. The project reader and writer install their handlers; until then a small stand-in keeps
// the song's tempo and time signature. Every save writes "<path>.tmp" in the same folder and moves
// it over the target only when it is complete.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

class CAudio;

struct ProjectFileHandlers {
    // Reads the open file into the song; false when it is no song.
    bool (*read)(std::FILE* file, const char* path) = nullptr;
    // Writes the song to the open file; false when it failed.
    bool (*write)(std::FILE* file) = nullptr;
    // True when the open file is a song (the stream is left at its start); checked before the
    // open song is emptied for it.
    bool (*recognise)(std::FILE* file) = nullptr;
};
void SetProjectFileHandlers(const ProjectFileHandlers& handlers);
const ProjectFileHandlers& GetProjectFileHandlers();

// Does nothing and returns false when the file cannot be opened.
bool LoadProgramFile(const char* path);
// True when the file can be opened and its start is that of a song.
bool IsProgramFile(const char* path);
// False when the song could not be written; the target is then left as it was.
bool SaveProgramFile(const char* path);
// Writes the song as SaveProgramFile does, to the open file; false when it failed.
bool WriteProgram(std::FILE* file);

// Writes path through "<path>.tmp": the writer fills the temporary file, which then replaces the
// target. False (target untouched, temporary file removed) when the writer or the move fails.
bool WriteFileReplacing(const std::string& path, const std::function<bool(std::FILE*)>& writer);
bool CopyFileReplacing(const std::string& from, const std::string& to);

// The stand-in song format: tempo and time signature.
bool WriteSongStandIn(std::FILE* file, const CAudio& audio);
bool ReadSongStandIn(std::FILE* file, CAudio& audio);

// The last file LoadProgramFile loaded (empty when none).
const std::string& LastLoadedProgramFile();
