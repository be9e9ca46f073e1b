// "Changed" is the song as the project writer would write it now against what it wrote when the
// song was last read or written; a changed song is replaced only on the user's word.
#include "host/engine/Audio.h"
#include "host/engine/Globals.h"
#include "host/engine/HostShell.h"
#include "host/model/Project.h"
#include "host/shell/ProjectFiles.h"
#include "host/shell/SongChanges.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

struct SongChanges : ::testing::Test {
    void SetUp() override
    {
        SetHostGuiThread();
        SetAudio(&audio);
        audio.CreateMasterParams();
        previous = GetProjectFileHandlers();
        ProjectFileHandlers h;
        h.write = [](std::FILE* f) { return WriteProject(f); };
        SetProjectFileHandlers(h);
        NoteSongAsStored();
    }
    void TearDown() override
    {
        SetProjectFileHandlers(previous);
        NoteSongAsStored(); // nothing of this song stays noted
        SetAudio(nullptr);
    }
    CAudio audio;
    ProjectFileHandlers previous;
};

struct Questions : ISongReplaceQuestions {
    ChangedSongAnswer answer = ChangedSongAnswer::Cancel;
    bool saves = true;
    int asked = 0, saved = 0;
    ChangedSongAnswer AskSaveChangedSong() override
    {
        ++asked;
        return answer;
    }
    bool SaveSong() override
    {
        ++saved;
        if (saves)
            NoteSongAsStored();
        return saves;
    }
};

} // namespace

TEST_F(SongChanges, DecidedByTheSongAsWritten)
{
    EXPECT_FALSE(SongChangedSinceStored());
    struct Row {
        const char* what;
        std::function<void(CAudio&, float)> set;
        float changed, before;
    } rows[] = {
        {"tempo", [](CAudio& a, float v) { a.tempo = v; }, 121.0f, audio.tempo},
        {"master level", [](CAudio& a, float v) { a.masterLevel = v; }, 90.0f, audio.masterLevel},
        {"crossfade", [](CAudio& a, float v) { a.crossfade = v; }, 10.0f, audio.crossfade},
        {"loop end", [](CAudio& a, float v) { a.loopEnd = (int32_t)v; }, 8.0f, (float)audio.loopEnd},
    };
    for (const Row& r : rows) {
        r.set(audio, r.changed);
        EXPECT_TRUE(SongChangedSinceStored()) << r.what;
        // Moved back by hand: the song is the one stored again.
        r.set(audio, r.before);
        EXPECT_FALSE(SongChangedSinceStored()) << r.what;
    }
    // Noted anew: the changed song is the stored one.
    audio.tempo = 99.0f;
    NoteSongAsStored();
    EXPECT_FALSE(SongChangedSinceStored());
    // A song the writer cannot write counts as changed.
    ProjectFileHandlers failing;
    failing.write = [](std::FILE*) { return false; };
    SetProjectFileHandlers(failing);
    EXPECT_FALSE(TakeSongImage().taken);
    EXPECT_TRUE(SongChangedSinceStored());
}

TEST_F(SongChanges, AChangedSongIsReplacedOnlyOnTheUsersWord)
{
    struct Row {
        const char* what;
        bool change;
        ChangedSongAnswer answer;
        bool saves;
        bool replace;
        int asked, saved;
    } rows[] = {
        {"unchanged", false, ChangedSongAnswer::Cancel, true, true, 0, 0},
        {"saved", true, ChangedSongAnswer::Save, true, true, 1, 1},
        {"save cancelled or failed", true, ChangedSongAnswer::Save, false, false, 1, 1},
        {"not saved", true, ChangedSongAnswer::DontSave, true, true, 1, 0},
        {"cancelled", true, ChangedSongAnswer::Cancel, true, false, 1, 0},
    };
    for (const Row& r : rows) {
        NoteSongAsStored();
        if (r.change)
            audio.tempo += 1.0f;
        Questions q;
        q.answer = r.answer;
        q.saves = r.saves;
        EXPECT_EQ(MayReplaceSong(q), r.replace) << r.what;
        EXPECT_EQ(q.asked, r.asked) << r.what;
        EXPECT_EQ(q.saved, r.saved) << r.what;
        // The song asked about is left as it was.
        EXPECT_EQ(SongChangedSinceStored(), r.change && !(r.answer == ChangedSongAnswer::Save && r.saves)) << r.what;
    }
}
