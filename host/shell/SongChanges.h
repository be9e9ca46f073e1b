// Whether the song changed since it was last read or written: the song as the project writer
// would write it now, compared with what the writer gave right after the song was last opened,
// saved or made new. No control keeps a flag of its own; a change undone by hand is no change.
// GUI thread.
#pragma once

#include <cstdint>

struct SongImage {
    uint64_t size = 0;
    uint64_t hash = 0;
    bool taken = false; // false when the writer could not write it
    bool operator==(const SongImage&) const = default;
};
// The song as the project writer writes it now.
SongImage TakeSongImage();
// The song as it stands is the one last read or written (after a load, a save, File New).
void NoteSongAsStored();
// True when the song would be written otherwise than it was last read or written, and when either
// could not be written (nothing was noted yet, the writer failed).
bool SongChangedSinceStored();

enum class ChangedSongAnswer { Save, DontSave, Cancel };
// What replacing a changed song asks of the shell.
class ISongReplaceQuestions {
public:
    virtual ~ISongReplaceQuestions() = default;
    // Save, don't save, cancel.
    virtual ChangedSongAnswer AskSaveChangedSong() = 0;
    // Saves the song to its file, or through Save As when it has none; false when it was not
    // saved (the dialog cancelled, the write failed).
    virtual bool SaveSong() = 0;
};
// Before a command replaces the song: true when it may, that is when the song is unchanged, was
// saved on the user's word, or the user chose not to save it.
bool MayReplaceSong(ISongReplaceQuestions& questions);
