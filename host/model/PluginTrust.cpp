/*
 * Decides whether a plug-in library named by a document may be loaded, and loads it into a
 * wrapper. ResolveDocumentPlugin turns the stored text into a full path and a verdict, and
 * ProbeDocumentPlugin acts on that verdict, putting a question to the user where it is Ask. The
 * verdict draws on the two plug-in folders, the list of allowed folders and the approvals given
 * during this run. Replacing the allowed list also drops those approvals.
 */
#include "host/model/PluginTrust.h"

#include "common/BoundedText.h"
#include "host/engine/Globals.h"
#include "host/engine/HostShell.h"
#include "host/engine/Plugin.h"
#include "host/engine/PluginLibrary.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

// Each entry ends in a separator and has no "." or ".." component. The spelling is kept as given;
// folding happens only when entries are compared.
std::vector<std::string> g_allowed;
// While null, the host shell's yes/no box asks instead.
PluginQuestion g_question = nullptr;
void (*g_store)(const std::vector<std::string>&) = nullptr;
// Libraries the user let load during this run (compared folded).
std::vector<std::string> g_approved;

bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

// Lower case with "\" separators, for comparing Windows paths.
std::string Folded(const std::string& path)
{
    std::string out(path);
    for (char& c : out)
        c = IsSeparator(c) ? '\\' : (char)std::tolower((unsigned char)c);
    return out;
}

// A path with a "." or ".." component could leave the folder it seems to lie in.
bool HasDotComponent(const std::string& path)
{
    // The loop runs one past the last character so that the final component is checked too. Whole
    // components are compared, so "a..b" passes while "C:\x\.." does not.
    size_t start = 0;
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || IsSeparator(path[i])) {
            std::string part = path.substr(start, i - start);
            if (part == "." || part == "..")
                return true;
            start = i + 1;
        }
    }
    return false;
}

std::string WithSeparator(std::string folder)
{
    // An empty folder stays empty, since adding a separator would make it a root path.
    if (!folder.empty() && !IsSeparator(folder.back()))
        folder += '\\';
    return folder;
}

bool InFolder(const std::string& path, const std::string& folder)
{
    // An empty prefix would match every path.
    if (folder.empty())
        return false;
    // The closing separator keeps "C:\Plug" from matching "C:\PlugOld\a.dll". The comparison is
    // purely textual, so callers must rule out dot components first.
    std::string f = Folded(WithSeparator(folder)), p = Folded(path);
    // Directly in the folder or below it.
    return p.size() > f.size() && p.compare(0, f.size(), f) == 0;
}

std::string BaseFolder()
{
    const char* base = GetAppDir();
    return WithSeparator(base ? base : "");
}

std::vector<std::string> PluginFolders()
{
    std::vector<std::string> folders;
    if (const char* d = GetPluginInstrumentsDir(); d && d[0])
        folders.push_back(WithSeparator(d));
    if (const char* d = GetPluginEffectsDir(); d && d[0])
        folders.push_back(WithSeparator(d));
    return folders;
}

bool FileExists(const std::string& path)
{
    // A file that exists but cannot be opened for reading counts as absent.
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    std::fclose(f);
    return true;
}

} // namespace

bool AskDocumentPlugin(const char* fullPath)
{
    bool yes;
    if (g_question) {
        yes = g_question(fullPath);
    } else {
        std::string text = std::string("This file asks to load a plugin from outside the plugin folders:\n\n") +
                           fullPath + "\n\nLoad it? Only answer Yes if you trust where the file came from.";
        yes = GetHostShell()->AskYesNo(text.c_str(), "KovaStudio");
    }
    // A yes makes ResolveDocumentPlugin answer Silent for this path from now on. A no is not kept,
    // so the same path is asked about again.
    if (yes)
        g_approved.push_back(Folded(fullPath));
    return yes;
}

void SetPluginAllowedFolders(const std::vector<std::string>& folders)
{
    g_allowed.clear();
    g_approved.clear();
    for (const std::string& f : folders)
        if (!f.empty() && !HasDotComponent(f))
            g_allowed.push_back(WithSeparator(f));
}

const std::vector<std::string>& PluginAllowedFolders()
{
    return g_allowed;
}

bool AllowPluginFolderOf(const char* libraryPath)
{
    if (!libraryPath || !IsFullLibraryPath(libraryPath) || HasDotComponent(libraryPath))
        return false;
    std::string path(libraryPath);
    size_t cut = path.find_last_of("\\/");
    if (cut == std::string::npos)
        return false;
    // The separator stays on, as g_allowed requires: "C:\A\b.dll" gives "C:\A\".
    std::string folder = path.substr(0, cut + 1);
    // A folder already covered by an equal entry, here or among the plug-in folders, returns false
    // and the store is not called.
    for (const std::string& f : g_allowed)
        if (Folded(f) == Folded(folder))
            return false;
    for (const std::string& f : PluginFolders())
        if (Folded(f) == Folded(folder))
            return false;
    g_allowed.push_back(folder);
    if (g_store)
        g_store(g_allowed);
    return true;
}

void SetPluginAllowListStore(void (*store)(const std::vector<std::string>& folders))
{
    g_store = store;
}

std::string JoinPluginFolders(const std::vector<std::string>& folders)
{
    std::string text;
    for (const std::string& f : folders) {
        if (!text.empty())
            text += '|';
        text += f;
    }
    return text;
}

std::vector<std::string> SplitPluginFolders(const std::string& text)
{
    std::vector<std::string> folders;
    size_t start = 0;
    // Empty pieces are dropped, so "a||b" gives two folders and an empty text gives none.
    while (start <= text.size()) {
        size_t bar = text.find('|', start);
        if (bar == std::string::npos)
            bar = text.size();
        if (bar > start)
            folders.push_back(text.substr(start, bar - start));
        start = bar + 1;
    }
    return folders;
}

PluginQuestion SetPluginQuestion(PluginQuestion question)
{
    // The previous question is handed back so that a caller can restore it.
    PluginQuestion previous = g_question;
    g_question = question;
    return previous;
}

PluginTrust ResolveDocumentPlugin(const char* stored, std::string& out)
{
    out.clear();
    // A length equal to the buffer size is refused as well, because the terminator needs a place.
    if (!stored || !stored[0] || std::strlen(stored) >= sizeof(CPlugin::path))
        return PluginTrust::Refuse;
    std::string path(stored);
    // One leading separator, as in "\Sub\a.dll", means relative to the base folder; two begin a
    // network path.
    bool relativeToBase = IsSeparator(path[0]) && !(path.size() > 1 && IsSeparator(path[1]));
    if (relativeToBase) {
        // Written by the host for a library under the base folder; from there on it is judged
        // as the full path it names.
        if (HasDotComponent(path))
            return PluginTrust::Refuse;
        char resolved[260];
        if (!ResolvePluginPath(stored, BaseFolder().c_str(), resolved, sizeof resolved))
            return PluginTrust::Refuse;
        path = resolved;
    }
    bool full = IsFullLibraryPath(path.c_str()) && !HasDotComponent(path);
    if (full) {
        for (const std::string& f : PluginFolders())
            if (InFolder(path, f)) {
                out = path;
                return PluginTrust::Silent;
            }
        for (const std::string& f : g_allowed)
            if (InFolder(path, f)) {
                out = path;
                return PluginTrust::Silent;
            }
    }
    // The same file name in the plug-in folders.
    size_t cut = path.find_last_of("\\/:");
    // The colon counts as a cut too, so "C:a.dll" gives "a.dll". Only the bare name reaches the
    // search below, whatever folder was stored.
    std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
    if (!name.empty() && name != "." && name != "..") {
        for (const std::string& f : PluginFolders()) {
            std::string candidate = f + name;
            if (candidate.size() < sizeof(CPlugin::path) && FileExists(candidate)) {
                out = candidate;
                return PluginTrust::Silent;
            }
        }
    }
    if (!full)
        return PluginTrust::Refuse;
    // Set before the verdict because the question needs the path to show. Approvals are checked
    // after the folder search, so a library of the same name in a plug-in folder wins over an
    // approved path elsewhere.
    out = path;
    for (const std::string& a : g_approved)
        if (a == Folded(path))
            return PluginTrust::Silent;
    return PluginTrust::Ask;
}

PluginProbe ProbeDocumentPlugin(const char* stored, CPlugin& into, int kind)
{
    // The copy keeps the text intact even if stored points at into.path, which loading may change.
    char kept[sizeof into.path];
    CopyText(kept, stored ? stored : "");
    std::string full;
    PluginTrust trust = ResolveDocumentPlugin(kept, full);
    PluginProbe result = PluginProbe::Untrusted;
    if (trust == PluginTrust::Ask && !AskDocumentPlugin(full.c_str())) {
        result = PluginProbe::Declined;
    } else if (trust != PluginTrust::Refuse) {
        PluginLoadResult loaded = into.TryLoad(full.c_str(), kind);
        result = loaded == PluginLoadResult::Loaded    ? PluginProbe::Ready
                 : loaded == PluginLoadResult::Refused ? PluginProbe::Refused
                                                       : PluginProbe::Unavailable;
    }
    // Neither of these outcomes reaches TryLoad, so the wrapper is unloaded here.
    if (result == PluginProbe::Declined || trust == PluginTrust::Refuse)
        into.Unload();
    // The wrapper keeps the document's own spelling, not the resolved path, even when the library
    // was found in another folder or did not load.
    CopyText(into.path, kept);
    return result;
}

bool LoadDocumentPlugin(CPlugin* wrapper, const char* stored, int kind)
{
    return wrapper && ProbeDocumentPlugin(stored, *wrapper, kind) == PluginProbe::Ready;
}
