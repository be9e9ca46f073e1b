// Start-up decisions: folders, plug-in scans, first-run projects, crash recovery, check marks.
#include "host/shell/Startup.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// The resolved folder has no trailing backslash, whether it comes from the setting or from the
// program's path; BuildShellFolders adds the one that the joined names need, so both spellings of
// the Music folder must resolve alike.
TEST(StartupFolders, TheBaseFolderComesFromTheSettingElseTheProgramsFolder)
{
    EXPECT_EQ(ResolveBaseFolder("", "C:\\Kova\\KovaStudio.exe"), "C:\\Kova");
    EXPECT_EQ(ResolveBaseFolder("D:\\Music\\", "C:\\Kova\\KovaStudio.exe"), "D:\\Music");
    EXPECT_EQ(ResolveBaseFolder("D:\\Music", "C:\\Kova\\KovaStudio.exe"), "D:\\Music");
    ShellFolders f = BuildShellFolders("C:\\Kova");
    EXPECT_EQ(f.base, "C:\\Kova\\");
    EXPECT_EQ(f.pluginInstruments, "C:\\Kova\\PluginInstruments\\");
    EXPECT_EQ(f.programs, "C:\\Kova\\Programs\\");
    EXPECT_EQ(f.backup, "C:\\Kova\\backup.prg");
    EXPECT_EQ(f.currentSong, "C:\\Kova\\current.prg");
    EXPECT_EQ(FirstRunRecentProjects(f),
              (std::vector<std::string>{"C:\\Kova\\Programs\\HouseMusic.prg", "C:\\Kova\\Programs\\HouseYa.prg",
                                        "C:\\Kova\\Programs\\Siren.prg", "C:\\Kova\\Programs\\Tempo100.prg",
                                        "C:\\Kova\\Programs\\BassDrums.prg"}));
}

TEST(PluginScan, EveryEntryIsExaminedAndOnlyLibrariesByTheirExactExtensionAreListed)
{
    // Each entry is a name and whether it is a folder. Dropped are folders (f.dll too), names with
    // another ending and .dll with nothing before it; the others lose their extension, so x.y.dll
    // becomes x.y.
    std::vector<ScanEntry> entries = {
        {"A.dll", false}, {".", true},          {"..", true},      {"B.DLL", false}, {"C.Dll", false},
        {"D", false},     {"E.dll.txt", false}, {"x.y.dll", false}, {"f.dll", true},  {".dll", false},
    };
    EXPECT_EQ(FilterPluginEntries(entries, false), (std::vector<std::string>{"A", "B", "x.y"}));
    // The flag narrows the match: without it .dll and .DLL both count, with it only .dll; the
    // mixed case .Dll counts in neither.
    EXPECT_EQ(FilterPluginEntries(entries, true), (std::vector<std::string>{"A", "x.y"}));
    // The first entry is examined too (a drive root lists no "." first).
    EXPECT_EQ(FilterPluginEntries({{"Only.dll", false}}, false), std::vector<std::string>{"Only"});
}

// The recovery code's disk and user, held in memory: files decides what exists and what loads,
// answer is the reply to every question, and loads, copies and questions record the calls in order
// for the tests to compare.
struct FakeIo : IRecoveryIo {
    std::set<std::string> files;
    std::vector<std::string> loads;
    std::vector<std::string> copies;
    bool answer = false;
    bool copyFails = false;
    int asked = 0;
    bool FileExists(const std::string& p) override { return files.count(p) != 0; }
    bool KeepCopy(const std::string& from, const std::string& to) override
    {
        if (copyFails)
            return false;
        copies.push_back(from + ">" + to);
        // The copy exists from here on and the source stays, so later existence checks in the same
        // run see both.
        files.insert(to);
        return true;
    }
    bool LoadSong(const std::string& p) override
    {
        loads.push_back(p);
        return files.count(p) != 0;
    }
    // Files cut short, with what the user is told of them.
    std::map<std::string, std::string> cut;
    std::vector<std::string> questions;
    std::string CutSongNotice(const std::string& p) override
    {
        auto it = cut.find(p);
        // An empty string means the file is whole; a file is cut only when a test lists it in cut.
        return it == cut.end() ? std::string() : it->second;
    }
    bool Ask(const std::string& question) override
    {
        ++asked;
        questions.push_back(question);
        return answer;
    }
};

TEST(CrashRecovery, TheMatrixOfTheStoredStateAndTheAnswer)
{
    const ShellFolders f = BuildShellFolders("C:\\K");
    const std::string cur = f.currentSong, bak = f.backup;
    const std::string keptBak = "C:\\K\\backup-previous.prg", keptCur = "C:\\K\\current-previous.prg";
    // ErrorClosed 1 outranks the rest: nothing is loaded or asked, and both files are copied, the
    // backup first. Otherwise BackupClosed 0 with a nonzero autosave interval brings the question;
    // with both values absent, or with an interval of 0, the current song loads unasked.
    struct Case {
        const char* what;
        int errorClosed;   // -1: absent
        int backupClosed;  // -1: absent
        int minutes;
        bool answer;
        bool asked;
        std::vector<std::string> loads;
        std::vector<std::string> copies;
    } cases[] = {
        {"first run", -1, -1, 2, false, false, {cur}, {}},
        {"clean exit", 0, 1, 2, false, false, {cur}, {}},
        {"crash, autosave on, Yes", 0, 0, 2, true, true, {bak}, {}},
        {"crash, autosave on, No keeps the backup", 0, 0, 2, false, true, {}, {bak + ">" + keptBak}},
        {"crash, autosave off", 0, 0, 0, true, false, {cur}, {}},
        {"died while loading keeps both", 1, 0, 2, true, false, {}, {bak + ">" + keptBak, cur + ">" + keptCur}},
        {"died while loading after a clean exit", 1, 1, 2, true, false, {}, {bak + ">" + keptBak, cur + ">" + keptCur}},
    };
    for (const Case& c : cases) {
        CMemorySettings s;
        if (c.errorClosed >= 0)
            s.WriteInt("Settings", "ErrorClosed", c.errorClosed);
        if (c.backupClosed >= 0)
            s.WriteInt("Settings", "BackupClosed", c.backupClosed);
        FakeIo io;
        io.files = {cur, bak};
        io.answer = c.answer;
        RecoveryOutcome out = RunCrashRecovery(s, io, f, c.minutes * kTicksPerMinute);
        EXPECT_EQ(io.asked, c.asked ? 1 : 0) << c.what;
        EXPECT_EQ(out.asked, c.asked) << c.what;
        EXPECT_EQ(io.loads, c.loads) << c.what;
        EXPECT_EQ(io.copies, c.copies) << c.what;
        EXPECT_TRUE(out.backupWritable && out.currentWritable) << c.what;
        // While the song loads, a crash must be seen at the next start.
        EXPECT_EQ(s.ReadInt("Settings", "ErrorClosed", -1), 1) << c.what;
        // Unless something sets it again, this 0 makes the next start treat the backup as left by
        // a crash. The default of -1 makes a missing write fail the check.
        EXPECT_EQ(s.ReadInt("Settings", "BackupClosed", -1), 0) << c.what;
    }
}

// A song file cut short is measured before it loads: the current song loads only on a Yes (a No
// keeps the file), and a cut backup is told in the question whether to load it.
TEST(CrashRecovery, ASongCutShortIsToldBeforeItIsLoaded)
{
    const ShellFolders f = BuildShellFolders("C:\\K");
    const std::string cur = f.currentSong, bak = f.backup, keptBak = "C:\\K\\backup-previous.prg",
                      keptCur = "C:\\K\\current-previous.prg";
    const std::string notice = "This song file is incomplete: it ends before all of it was written.";
    // A question is asked only about the file that is about to load: a cut backup after a clean
    // exit goes unmentioned, and after a start that died while loading nothing loads, so the cut
    // song is copied without a question.
    struct Case {
        const char* what;
        int errorClosed, backupClosed;
        std::string cutFile;
        bool answer;
        std::string question; // empty: nothing asked
        std::vector<std::string> loads, copies;
    } cases[] = {
        {"clean exit, cut song, No", 0, 1, cur, false, "current", {}, {cur + ">" + keptCur}},
        {"clean exit, cut song, Yes", 0, 1, cur, true, "current", {cur}, {}},
        {"clean exit, cut backup only", 0, 1, bak, false, "", {cur}, {}},
        {"crash, cut backup, Yes", 0, 0, bak, true, "backup", {bak}, {}},
        {"crash, cut backup, No", 0, 0, bak, false, "backup", {}, {bak + ">" + keptBak}},
        {"crash, whole backup", 0, 0, "", true, "plain", {bak}, {}},
        {"died while loading", 1, 0, cur, true, "", {}, {bak + ">" + keptBak, cur + ">" + keptCur}},
    };
    for (const Case& c : cases) {
        CMemorySettings s;
        s.WriteInt("Settings", "ErrorClosed", c.errorClosed);
        s.WriteInt("Settings", "BackupClosed", c.backupClosed);
        FakeIo io;
        io.files = {cur, bak};
        if (!c.cutFile.empty())
            io.cut[c.cutFile] = notice;
        io.answer = c.answer;
        RecoveryOutcome out = RunCrashRecovery(s, io, f, 2 * kTicksPerMinute);
        EXPECT_EQ(io.loads, c.loads) << c.what;
        EXPECT_EQ(io.copies, c.copies) << c.what;
        EXPECT_TRUE(out.backupWritable && out.currentWritable) << c.what;
        if (c.question.empty()) {
            EXPECT_TRUE(io.questions.empty()) << c.what;
            continue;
        }
        ASSERT_EQ(io.questions.size(), 1u) << c.what;
        const std::string& q = io.questions[0];
        if (c.question == "plain") {
            EXPECT_EQ(q, kLoadBackupQuestion) << c.what;
        } else if (c.question == "backup") {
            // One question carries both texts, the notice first and then a blank line, so the user
            // answers once for a cut backup.
            EXPECT_EQ(q, notice + "\r\n\r\n" + kLoadBackupQuestion) << c.what;
        } else {
            // With position 0, rfind can match only at the start, so this checks that the question
            // begins with the notice.
            EXPECT_EQ(q.rfind(notice, 0), 0u) << q;
            EXPECT_NE(q.find("Load what can be read?"), std::string::npos) << q;
            EXPECT_NE(q.find("current-previous.prg"), std::string::npos) << q;
        }
    }
}

TEST(CrashRecovery, ABackupThatCannotBeKeptMustNotBeOverwritten)
{
    const ShellFolders f = BuildShellFolders("C:\\K");
    CMemorySettings s;
    s.WriteInt("Settings", "BackupClosed", 0);
    FakeIo io;
    io.files = {f.backup};
    // The answer stays No, which calls for a copy of the backup; the copy fails, so backupWritable
    // must come back false, or a later write could destroy the song that was not kept.
    io.copyFails = true;
    RecoveryOutcome out = RunCrashRecovery(s, io, f, 3000);
    EXPECT_TRUE(out.asked);
    EXPECT_FALSE(out.backupWritable);

    // Yes on a backup that does not load keeps it as well.
    CMemorySettings s2;
    s2.WriteInt("Settings", "BackupClosed", 0);
    // The file exists but does not load, which FakeIo cannot express, as its LoadSong succeeds for
    // every name in files.
    struct Unreadable : FakeIo {
        bool LoadSong(const std::string& p) override
        {
            loads.push_back(p);
            return false;
        }
    } io3;
    io3.answer = true;
    io3.files = {f.backup};
    RecoveryOutcome out3 = RunCrashRecovery(s2, io3, f, 3000);
    // Here tried tells what was attempted and loaded whether it worked; after the failed load the
    // backup is copied just as on a No.
    EXPECT_EQ(out3.tried, RecoveryLoad::Backup);
    EXPECT_FALSE(out3.loaded);
    EXPECT_EQ(io3.copies, std::vector<std::string>{f.backup + ">C:\\K\\backup-previous.prg"});
}

TEST(CrashRecovery, CopiesKeptBeforeMoveOnSoThatASecondCrashKeepsTheFirstSong)
{
    const ShellFolders f = BuildShellFolders("C:\\K");
    const std::string kept = "C:\\K\\backup-previous.prg";
    auto older = [](int n) { return "C:\\K\\backup-previous-" + std::to_string(n) + ".prg"; };
    EXPECT_EQ(OlderKeptPath(kept, 2), older(2));
    // Copies shift from the highest number down, so none is overwritten before it has moved: 4 to
    // 5, 3 to 4, 2 to 3, the plain name to 2, then the backup to the plain name. With five kept,
    // the old number 5 is overwritten. A gap is not filled: with 2 missing, 3 still moves to 4.
    struct Case {
        const char* what;
        std::vector<std::string> keptBefore;
        std::vector<std::string> copies;
    } cases[] = {
        {"one kept before", {kept}, {kept + ">" + older(2), f.backup + ">" + kept}},
        {"a gap", {kept, older(3)}, {older(3) + ">" + older(4), kept + ">" + older(2), f.backup + ">" + kept}},
        {"all five: the oldest goes",
         {kept, older(2), older(3), older(4), older(5)},
         {older(4) + ">" + older(5), older(3) + ">" + older(4), older(2) + ">" + older(3), kept + ">" + older(2),
          f.backup + ">" + kept}},
    };
    for (const Case& c : cases) {
        CMemorySettings s;
        s.WriteInt("Settings", "BackupClosed", 0);
        FakeIo io;
        io.files = {f.backup};
        io.files.insert(c.keptBefore.begin(), c.keptBefore.end());
        RecoveryOutcome out = RunCrashRecovery(s, io, f, 3000);
        EXPECT_TRUE(out.asked) << c.what;
        EXPECT_EQ(io.copies, c.copies) << c.what;
        EXPECT_TRUE(out.backupWritable) << c.what;
    }

    // The song of a start that died while loading moves on the same way.
    CMemorySettings s;
    s.WriteInt("Settings", "ErrorClosed", 1);
    FakeIo io;
    // No backup file is listed, so of the two files kept after such a start only the current song
    // is copied, after its older copy has moved to 2.
    io.files = {f.currentSong, "C:\\K\\current-previous.prg"};
    RunCrashRecovery(s, io, f, 3000);
    EXPECT_EQ(io.copies, (std::vector<std::string>{"C:\\K\\current-previous.prg>C:\\K\\current-previous-2.prg",
                                                   f.currentSong + ">C:\\K\\current-previous.prg"}));
}

TEST(StartupMenus, CheckMarksReadTheSameDefaultsAsTheTexts)
{
    // English is checked for exactly 1 or when absent. French is checked only if English is not,
    // and an absent French then counts as on: 0 with French absent checks French, 0 with 0 checks
    // neither, and 1 with 1 checks English alone.
    struct Case {
        int english, french; // -1 absent
        bool checkEnglish, checkFrench;
    } cases[] = {
        {-1, -1, true, false}, {1, -1, true, false}, {0, -1, false, true}, {0, 1, false, true},
        {0, 0, false, false},  {1, 1, true, false},  {2, 0, false, false},
    };
    for (const Case& c : cases) {
        CMemorySettings s;
        if (c.english >= 0)
            s.WriteInt("Settings", "DisplayInfoMessagesEnglish", c.english);
        if (c.french >= 0)
            s.WriteInt("Settings", "DisplayInfoMessagesFrench", c.french);
        SettingsChecks k = ReadSettingsChecks(s);
        EXPECT_EQ(k.english, c.checkEnglish) << c.english << "," << c.french;
        EXPECT_EQ(k.french, c.checkFrench) << c.english << "," << c.french;
        // No row stores a value for these four, so this pins their defaults: all off.
        EXPECT_FALSE(k.presetOn || k.soloCumul || k.levelOff || k.autoScroll);
    }
}

TEST(StartupWindows, TheMainWindowKeepsItsMinimumSize)
{
    auto at = [](int w, int h, SizeLimit m) {
        SizeLimit r = ApplyMinimumSize(w, h, m);
        return std::to_string(r.width) + "x" + std::to_string(r.height);
    };
    EXPECT_EQ(at(500, 200, kMainMinimumAtStart), "977x300");
    EXPECT_EQ(at(1200, 200, kMainMinimumAtStart), "1200x300");
    // The limit after a resize is wider, 1010 against 977. Width and height are raised separately:
    // 1200 x 200 keeps its width and only the height goes up to 300.
    EXPECT_EQ(at(800, 200, kMainMinimumAfterResize), "1010x300");
    EXPECT_EQ(at(1200, 200, kMainMinimumAfterResize), "1200x300");
    EXPECT_EQ(at(1300, 700, kMainMinimumAfterResize), "1300x700");
}

} // namespace
