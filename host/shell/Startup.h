// What the program decides between its start and its message loop, and at its end, without the
// window system: the base folder and its folders, the plug-in folder scans, the first-run recent
// projects, crash recovery, the menu check marks and the window size limits.
#pragma once

#include "host/shell/ShellSettings.h"

#include <string>
#include <vector>

// ---- folders
// The base folder without its trailing separator: the setting "Settings"/"CurrentDir" when it is
// not empty (a trailing separator is dropped), else the program's own folder.
std::string ResolveBaseFolder(const std::string& currentDirSetting, const std::string& programPath);

struct ShellFolders {
    std::string base;              // with its trailing backslash
    std::string instruments;       // ...\Instruments\ and so on
    std::string pluginInstruments;
    std::string pluginEffects;
    std::string patterns;
    std::string presets;
    std::string programs;
    std::string currentSong;       // base + "current.prg"
    std::string backup;            // base + "backup.prg"
};
ShellFolders BuildShellFolders(const std::string& baseWithoutSeparator);

// The folders created at start, in order, with the setting each is written to.
struct FolderSetting {
    const char* folder;
    const char* setting;
};
extern const FolderSetting kFolderSettings[6];

// ---- plug-in scans
// One entry of a folder listing.
struct ScanEntry {
    std::string name;
    bool directory = false;
};
// The plug-in name (file name before its last dot) of an entry that is a plug-in library: the
// extension is exactly "dll", or for instruments also exactly "DLL". Folders, "." and "..",
// names without a dot and names with nothing before the dot are no plug-ins.
bool PluginNameOfEntry(const ScanEntry& entry, bool effects, std::string* name);
std::vector<std::string> FilterPluginEntries(const std::vector<ScanEntry>& entries, bool effects);

// ---- first run
extern const char* const kFirstRunProjects[5];
// The five demo projects in the base folder's Programs folder.
std::vector<std::string> FirstRunRecentProjects(const ShellFolders& folders);
bool IsFirstRun(IShellSettings& settings);

// ---- crash recovery
// Files and the question, as the recovery sees them.
class IRecoveryIo {
public:
    virtual ~IRecoveryIo() = default;
    virtual bool FileExists(const std::string& path) = 0;
    // Copies a file, replacing the target; false when it failed.
    virtual bool KeepCopy(const std::string& from, const std::string& to) = 0;
    virtual bool LoadSong(const std::string& path) = 0;
    // What the user is told of a song file cut short (how much of it can be read); empty when the
    // file is whole or absent.
    virtual std::string CutSongNotice(const std::string& path) = 0;
    // A Yes/No question on top of every window; true for Yes.
    virtual bool Ask(const std::string& question) = 0;
};

// The question whether to load the backup after a crash (French whatever the language).
extern const char* const kLoadBackupQuestion;
// The questions of the recovery for a song file cut short (notice: IRecoveryIo::CutSongNotice).
std::string CutBackupQuestion(const std::string& notice);
std::string CutCurrentSongQuestion(const std::string& notice, const ShellFolders& folders);

enum class RecoveryLoad { Nothing, CurrentSong, Backup };

struct RecoveryOutcome {
    RecoveryLoad tried = RecoveryLoad::Nothing; // the file offered to the loader
    bool loaded = false;                        // and whether it loaded
    bool asked = false;                         // whether to load the backup
    // The crashed song's files kept under another name before they are rewritten.
    std::vector<std::string> kept;
    // False when a file that had to be kept could not be: it must not be overwritten now.
    bool backupWritable = true;
    bool currentWritable = true;
};

// Kept copies of a backup that was declined or not loaded, and of a song that was not loaded.
std::string KeptBackupPath(const ShellFolders& folders);
std::string KeptCurrentSongPath(const ShellFolders& folders);
// The copies kept before the last: "backup-previous-2.prg" for n = 2, and so on up to kKeptCopies.
constexpr int kKeptCopies = 5;
std::string OlderKeptPath(const std::string& keptPath, int n);

// ErrorClosed/BackupClosed recovery, run before the first backup is written.
RecoveryOutcome RunCrashRecovery(IShellSettings& settings, IRecoveryIo& io, const ShellFolders& folders,
                                 int backupCountdown);

// ---- menus
struct SettingsChecks {
    bool english, french, soloCumul, presetOn, levelOff, autoScroll;
};
// The Settings menu's check marks at start. The language marks follow the same defaults as the
// texts (a value that is absent counts as 1).
SettingsChecks ReadSettingsChecks(IShellSettings& settings);

// ---- window sizes
struct SizeLimit {
    int width, height;
};
constexpr SizeLimit kMainMinimumAtStart{977, 300};
constexpr SizeLimit kMainMinimumAfterResize{1010, 300};
// Each dimension below its minimum is raised to it, the other kept.
SizeLimit ApplyMinimumSize(int width, int height, SizeLimit minimum);
