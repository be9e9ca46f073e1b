/*
 * Makes the start-up decisions as plain functions over settings, names and the IRecoveryIo
 * interface. ResolveBaseFolder feeds BuildShellFolders, whose paths the first-run list and the
 * crash recovery then use. RunCrashRecovery picks at most one song to load from two stored flags
 * and the autosave countdown, and reports in its outcome which files may be overwritten. The order
 * of its steps matters: flags are read and rewritten before any loading, and older copies move on
 * before a new one is kept.
 */
#include "host/shell/Startup.h"

namespace {
bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}
} // namespace

std::string ResolveBaseFolder(const std::string& currentDirSetting, const std::string& programPath)
{
    std::string base = currentDirSetting;
    if (base.empty()) {
        // "C:\Kova\Kova.exe" gives "C:\Kova"; a path without a separator gives an empty base.
        size_t cut = programPath.find_last_of("\\/");
        base = cut == std::string::npos ? std::string() : programPath.substr(0, cut);
    }
    // Drops repeated separators too, but leaves a base that is a single separator.
    while (base.size() > 1 && IsSeparator(base.back()))
        base.pop_back();
    return base;
}

ShellFolders BuildShellFolders(const std::string& baseWithoutSeparator)
{
    ShellFolders f;
    const std::string& b = baseWithoutSeparator;
    // The separator is added here, so an argument that already ends in one would give doubled
    // separators in all the paths.
    f.base = b + "\\";
    f.instruments = b + "\\Instruments\\";
    f.pluginInstruments = b + "\\PluginInstruments\\";
    f.pluginEffects = b + "\\PluginEffects\\";
    f.patterns = b + "\\Patterns\\";
    f.presets = b + "\\Presets\\";
    f.programs = b + "\\Programs\\";
    f.currentSong = f.base + "current.prg";
    f.backup = f.base + "backup.prg";
    return f;
}

const FolderSetting kFolderSettings[6] = {
    {"Patterns", "PatternDir"},    {"Presets", "PresetDir"},         {"Instruments", "InstrumentDir"},
    {"Programs", "ProgramDir"},    {"PluginEffects", "EffectDir"}, {"PluginInstruments", "PluginDir"},
};

// The last dot decides: "Bass.v2.dll" gives "Bass.v2", while ".dll" is refused. "Synth.DLL" passes
// for instruments but not for effects, and "Synth.Dll" for neither. name may be null and is
// written only on success.
bool PluginNameOfEntry(const ScanEntry& entry, bool effects, std::string* name)
{
    if (entry.directory || entry.name == "." || entry.name == "..")
        return false;
    size_t dot = entry.name.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return false;
    std::string ext = entry.name.substr(dot + 1);
    if (ext != "dll" && (effects || ext != "DLL"))
        return false;
    if (name)
        *name = entry.name.substr(0, dot);
    return true;
}

std::vector<std::string> FilterPluginEntries(const std::vector<ScanEntry>& entries, bool effects)
{
    std::vector<std::string> names;
    std::string name;
    for (const ScanEntry& e : entries)
        if (PluginNameOfEntry(e, effects, &name))
            names.push_back(name);
    return names;
}

const char* const kFirstRunProjects[5] = {"HouseMusic.prg", "HouseYa.prg", "Siren.prg", "Tempo100.prg",
                                          "BassDrums.prg"};

// Joins names only; whether the files exist is not checked.
std::vector<std::string> FirstRunRecentProjects(const ShellFolders& folders)
{
    std::vector<std::string> paths;
    for (const char* name : kFirstRunProjects)
        paths.push_back(folders.programs + name);
    return paths;
}

// Only reads the setting: until "Init" is stored as 1, each start counts as the first.
bool IsFirstRun(IShellSettings& settings)
{
    return settings.ReadInt("Settings", "Init", 0) != 1;
}

std::string KeptBackupPath(const ShellFolders& folders)
{
    return folders.base + "backup-previous.prg";
}

std::string KeptCurrentSongPath(const ShellFolders& folders)
{
    return folders.base + "current-previous.prg";
}

std::string OlderKeptPath(const std::string& keptPath, int n)
{
    size_t dot = keptPath.rfind('.');
    if (dot == std::string::npos)
        dot = keptPath.size();
    // The number goes before the extension, or at the end when the path has no dot.
    return keptPath.substr(0, dot) + "-" + std::to_string(n) + keptPath.substr(dot);
}

// The accented letters are single Latin-1 bytes. A hex escape takes in every hex digit after it,
// so a letter from a to f directly behind one would need the literal split there.
const char* const kLoadBackupQuestion =
    "Le logiciel ne s'est pas ferm\xe9 correctement lors de la derni\xe8re utilisation !\r\n"
    "Voulez-vous charger le dernier Backup ?";

std::string CutBackupQuestion(const std::string& notice)
{
    return notice.empty() ? kLoadBackupQuestion : notice + "\r\n\r\n" + kLoadBackupQuestion;
}

std::string CutCurrentSongQuestion(const std::string& notice, const ShellFolders& folders)
{
    // Cutting off the base's length leaves just the file name, which works because the kept path
    // starts with folders.base.
    return notice + "\r\n\r\nLoad what can be read? (No starts with an empty song and keeps the file as " +
           KeptCurrentSongPath(folders).substr(folders.base.size()) + ".)";
}

namespace {
// Keeps `path` under `keptPath` when it exists; false when it exists and could not be kept. The
// copies kept before move on by one name first, so that a second crash does not take the first
// crashed song; the oldest of kKeptCopies goes.
bool Keep(IRecoveryIo& io, const std::string& path, const std::string& keptPath, RecoveryOutcome& out)
{
    if (!io.FileExists(path))
        return true;
    // Runs from the oldest name down so that no copy is overwritten before it has moved on: with
    // five copies, -4 goes to -5, -3 to -4, -2 to -3, and the plain kept name to -2. A failed step
    // stops before the plain kept name is overwritten.
    for (int n = kKeptCopies; n >= 2; --n) {
        std::string older = n == 2 ? keptPath : OlderKeptPath(keptPath, n - 1);
        if (io.FileExists(older) && !io.KeepCopy(older, OlderKeptPath(keptPath, n)))
            return false;
    }
    if (!io.KeepCopy(path, keptPath))
        return false;
    out.kept.push_back(keptPath);
    return true;
}
} // namespace

RecoveryOutcome RunCrashRecovery(IShellSettings& settings, IRecoveryIo& io, const ShellFolders& folders,
                                 int backupCountdown)
{
    RecoveryOutcome out;
    // Both flags are read before they are overwritten. ErrorClosed is left at 1 and BackupClosed
    // at 0, so if the program dies before they are set back, the next start sees it. With nothing
    // stored, the defaults lead to the normal load of the current song.
    int errorClosed = settings.ReadInt("Settings", "ErrorClosed", 0);
    settings.WriteInt("Settings", "ErrorClosed", 1);
    int backupClosed = settings.ReadInt("Settings", "BackupClosed", 1);
    settings.WriteInt("Settings", "BackupClosed", 0);

    if (errorClosed != 0) {
        // The previous start died while loading: load nothing, but keep both songs it left.
        out.backupWritable = Keep(io, folders.backup, KeptBackupPath(folders), out);
        out.currentWritable = Keep(io, folders.currentSong, KeptCurrentSongPath(folders), out);
        return out;
    }
    // Reached after a proper close, or with the autosave off, when no backup is offered.
    if (backupClosed != 0 || backupCountdown <= 0) {
        // A song cut short loads only when the user agrees; declined, it is kept.
        std::string notice = io.CutSongNotice(folders.currentSong);
        // Ask runs only when there is a notice, so a whole or absent file goes straight to the
        // load. This question does not set out.asked, which stands for the backup question alone.
        if (!notice.empty() && !io.Ask(CutCurrentSongQuestion(notice, folders))) {
            out.currentWritable = Keep(io, folders.currentSong, KeptCurrentSongPath(folders), out);
            return out;
        }
        out.tried = RecoveryLoad::CurrentSong;
        out.loaded = io.LoadSong(folders.currentSong);
        return out;
    }
    // A backup cut short is told in the question itself.
    out.asked = true;
    if (io.Ask(CutBackupQuestion(io.CutSongNotice(folders.backup)))) {
        // Set before the load, so that a failed load can be told from none tried.
        out.tried = RecoveryLoad::Backup;
        out.loaded = io.LoadSong(folders.backup);
        if (!out.loaded)
            out.backupWritable = Keep(io, folders.backup, KeptBackupPath(folders), out);
        return out;
    }
    // Declined: the backup is kept under another name, since the next autosave would overwrite it.
    // If that fails, backupWritable turns false.
    out.backupWritable = Keep(io, folders.backup, KeptBackupPath(folders), out);
    return out;
}

SettingsChecks ReadSettingsChecks(IShellSettings& s)
{
    SettingsChecks c{};
    int english = s.ReadInt("Settings", "DisplayInfoMessagesEnglish", 1);
    int french = s.ReadInt("Settings", "DisplayInfoMessagesFrench", 1);
    c.english = english == 1;
    // English wins when both are 1, as when neither is stored; with neither at 1, both marks stay
    // off.
    c.french = english != 1 && french == 1;
    c.soloCumul = s.ReadInt("Settings", "SoloCumulMode", 0) == 1;
    c.presetOn = s.ReadInt("Settings", "PresetOn", 0) == 1;
    c.levelOff = s.ReadInt("Settings", "LevelOffWhenLoadingInst", 0) == 1;
    // Any nonzero value counts here, while the three settings above need exactly 1.
    c.autoScroll = s.ReadInt("Settings", "AutomaticScroll", 0) != 0;
    return c;
}

SizeLimit ApplyMinimumSize(int width, int height, SizeLimit minimum)
{
    // 800 x 600 against kMainMinimumAtStart becomes 977 x 600.
    return SizeLimit{width < minimum.width ? minimum.width : width, height < minimum.height ? minimum.height : height};
}
