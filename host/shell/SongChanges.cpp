/*
 * Detects a changed song by writing it to a scratch file and comparing size and hash with the
 * image noted earlier. Both images come from WriteProgram, so only what the writer puts out counts
 * as a change.
 */
#include "host/shell/SongChanges.h"

#include "common/SafeFile.h"
#include "host/shell/ProjectFiles.h"

#include <cstdio>

namespace {
SongImage g_stored;
} // namespace

SongImage TakeSongImage()
{
    SongImage image;
    std::FILE* f = OpenScratchFile();
    if (!f)
        return image;
    // Flushing brings out write errors still held in the buffer. This must be checked before the
    // rewind, which clears the stream's error flag.
    bool ok = WriteProgram(f) && std::fflush(f) == 0 && !std::ferror(f);
    if (ok) {
        std::rewind(f);
        uint64_t h = 14695981039346656037ull; // FNV-1a
        unsigned char buffer[65536];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
            for (size_t i = 0; i < n; ++i)
                h = (h ^ buffer[i]) * 1099511628211ull;
            image.size += n;
        }
        image.hash = h;
        // A read error leaves the image untaken, so a hash over part of the song is not relied on.
        image.taken = !std::ferror(f);
    }
    std::fclose(f);
    return image;
}

void NoteSongAsStored()
{
    g_stored = TakeSongImage();
}

bool SongChangedSinceStored()
{
    if (!g_stored.taken)
        return true;
    SongImage now = TakeSongImage();
    return !now.taken || !(now == g_stored);
}

bool MayReplaceSong(ISongReplaceQuestions& questions)
{
    if (!SongChangedSinceStored())
        return true;
    switch (questions.AskSaveChangedSong()) {
    case ChangedSongAnswer::Save:
        // A save that fails or is cancelled also stops the replacement.
        return questions.SaveSong();
    case ChangedSongAnswer::DontSave:
        return true;
    case ChangedSongAnswer::Cancel:
        break;
    }
    return false;
}
