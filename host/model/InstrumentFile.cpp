// Instrument files (*.ist), pattern files (*.ptn, and *.mtpg imports) and their commands.
#include <cstring>
#include <memory>
#include <string>

#include "common/BoundedText.h"
#include "host/controls/SwitchCtrl.h"
#include "host/engine/Audio.h"
#include "host/engine/Globals.h"
#include "host/engine/HostShell.h"
#include "host/engine/Plugin.h"
#include "host/engine/TextUtil.h"
#include "host/model/DocumentDialogs.h"
#include "host/model/DocumentExtent.h"
#include "host/model/Documents.h"
#include "host/model/Instrument.h"
#include "host/model/PluginTrust.h"
#include "host/model/RecordIO.h"

namespace {

DocumentFileChooser g_chooser = nullptr;
CPianoRollFile* g_pianoRollFile = nullptr;

constexpr const char* kInstrumentSaveFailed = "The instrument file could not be saved.";
constexpr const char* kPatternSaveFailed = "The pattern file could not be saved.";
constexpr const char* kPatternNameRefused =
    "A pattern name cannot hold \\ / : * ? \" < > | and must fit in the Patterns folder.";
constexpr const char* kCaption = "KovaStudio";
constexpr const char* kPluginUnavailable = "The plugin this instrument file needs could not be loaded:\n\n";
constexpr const char* kStripUnchanged = "\n\nThe strip was left as it was.";
constexpr const char* kNotAnInstrument = "This file is not an instrument file (it names no plugin):\n\n";

// Through a temporary file, the render held off meanwhile.
bool WriteStripPatterns(CInstrument* strip, const char* path)
{
    CRenderHoldOff hold(GetAudio());
    return SaveDocument(path, [&](FILE* out) {
        CRecordWriter w(out);
        WriteFileStart(w);
        WritePattern(strip, w);
        WriteFileEnd(w);
        return w.Ok();
    });
}

DocumentFileDialog InstrumentDialog(bool save)
{
    return {save, "Choose the Instrument file", "Kova Instrument File (*.ist)", "*.ist", "ist", "InstrumentDir", false};
}

DocumentFileDialog PatternDialog(bool save)
{
    return {save, "Choose the Pattern file", "Kova Pattern File (*.ptn)", "*.ptn", "ptn", "PatternDir", !save};
}

// The file's presets take the strip's preset slots: as many as the strip held before (when it
// held any), padded with empty presets or cut. A file without presets keeps the strip's.
void FitLoadedPresets(CInstrument* s, size_t before)
{
    if (before == 0 || s->presets.size() <= before)
        return;
    for (size_t i = 0; i < before; ++i)
        delete s->presets[i];
    s->presets.erase(s->presets.begin(), s->presets.begin() + (ptrdiff_t)before);
    while (s->presets.size() > before) {
        delete s->presets.back();
        s->presets.pop_back();
    }
    while (s->presets.size() < before)
        s->presets.push_back(new CPreset);
}

// The form of a standalone instrument file: ball assignments are read in the current form unless
// the file holds a key only the older form wrote (the form of the last project does not count).
bool HoldsOldOnlyKeys(FILE* in)
{
    long at = std::ftell(in);
    std::string text;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0)
        text.append(buffer, n);
    std::fseek(in, at, SEEK_SET);
    for (const char* key : {"MIX_PARAM_HORZ;", "MIX_PARAM_VERT;", "INSERT1_PARAM_HORZ;", "INSERT1_PARAM_VERT;",
                            "INSERT2_PARAM_HORZ;", "INSERT2_PARAM_VERT;"})
        if (text.find(key) != std::string::npos)
            return true;
    return false;
}

// The text after the last "." of the path (the whole path when there is none).
const char* Extension(const char* path)
{
    const char* dot = std::strrchr(path, '.');
    return dot ? dot + 1 : path;
}

} // namespace

// A file that holds a pattern: a pattern block's first record or its notes, or in drum-pattern
// text a "Pattern[" (spaces ignored). Anything else loads nothing and leaves the strip alone.
bool HoldsPatterns(FILE* in, bool drumText)
{
    return PeekRecords(in, [drumText](CRecordReader& r) {
        if (!drumText)
            return r.KeyIs("STEPNUMBER_MODE") || r.KeyIs("PATTERN_NOTES");
        std::string text;
        for (char c : r.Line())
            if (c != ' ')
                text.push_back(c);
        return text.find("Pattern[") != std::string::npos;
    });
}

bool BlockPluginPath(FILE* in, std::string& stored)
{
    stored.clear();
    bool found = false;
    PeekRecords(in, [&stored, &found](CRecordReader& r) {
        if (r.Count() < 2)
            return false;
        if (r.KeyIs("PLUGIN")) {
            found = r.Field(1) != "END";
            if (found)
                stored = r.TextFrom(1);
            return true;
        }
        r.SkipRawOfCurrent();
        return false;
    });
    return found;
}

bool ChooseDocumentFile(const DocumentFileDialog& dialog, char* path, size_t pathSize)
{
    return g_chooser ? g_chooser(dialog, path, pathSize) : PlatformChooseDocumentFile(dialog, path, pathSize);
}

DocumentFileChooser SetDocumentFileChooser(DocumentFileChooser chooser)
{
    DocumentFileChooser previous = g_chooser;
    g_chooser = chooser;
    return previous;
}

// ---- instrument files

CInstrumentFileCheck::CInstrumentFileCheck() : plugin(std::make_unique<CPlugin>()) {}

CInstrumentFileCheck::~CInstrumentFileCheck()
{
    if (in)
        std::fclose(in);
    ReleaseTried();
}

void CInstrumentFileCheck::ReleaseTried()
{
    if (plugin->effect || plugin->module)
        plugin->Unload();
}

bool CInstrumentFileCheck::Refuse(const std::string& text, bool newStrip)
{
    std::fclose(in);
    in = nullptr;
    ReleaseTried();
    if (!text.empty())
        GetHostShell()->ShowMessage((newStrip ? text : text + kStripUnchanged).c_str(), kCaption);
    return false;
}

bool CInstrumentFileCheck::Open(const char* path, bool askWhenIncomplete, bool newStrip)
{
    in = path && path[0] ? std::fopen(path, "rb") : nullptr;
    if (!in)
        return false;
    std::string stored;
    if (!BlockPluginPath(in, stored) || (newStrip && stored.empty()))
        return Refuse(kNotAnInstrument + std::string(path), newStrip);
    if (askWhenIncomplete && !AcceptDocumentExtent(in, DocumentKind::Instrument))
        return Refuse("", newStrip);
    namesPlugin = !stored.empty();
    if (!namesPlugin)
        return true;
    // Loaded apart: one that will not be the strip's instrument leaves the strip untouched.
    PluginProbe probe = ProbeDocumentPlugin(stored.c_str(), *plugin, kPluginKindInstrument);
    if (probe == PluginProbe::Ready)
        return true;
    pluginRefused = probe == PluginProbe::Unavailable || probe == PluginProbe::Refused;
    // A refused load and a declined question have told the user already.
    const bool untold = probe == PluginProbe::Unavailable || probe == PluginProbe::Untrusted;
    return Refuse(untold ? kPluginUnavailable + stored : "", newStrip);
}

bool CInstrument::LoadFile(const char* path, bool askWhenIncomplete)
{
    CInstrumentFileCheck file;
    if (!file.Open(path, askWhenIncomplete, false))
        return false;
    LoadFile(file);
    return true;
}

void CInstrument::LoadFile(CInstrumentFileCheck& file)
{
    FILE* in = file.Stream();
    if (!in)
        return;
    if (plugin->EditorOpen())
        plugin->CloseEditor();
    editorWindowOn = 0.0f;
    if (editorSwitch)
        editorSwitch->Update(false, true);
    {
        CRenderHoldOff hold(GetAudio());
        size_t before = presets.size();
        // Loading leaves the strip's own file path as it was (the block's reset clears it).
        char keptPath[sizeof filePath];
        CopyText(keptPath, filePath);
        CAudio* audio = GetAudio();
        float projectVersion = audio ? audio->fileVersion : 0.0f;
        if (audio)
            audio->fileVersion = HoldsOldOnlyKeys(in) ? 0.0f : 1.5f;
        Read(in, file.Plugin());
        if (audio)
            audio->fileVersion = projectVersion;
        CopyText(filePath, keptPath);
        FitLoadedPresets(this, before);
    }
    SyncArpKeyboardSwitches();
    ShowMixReadouts();
    for (int32_t b = 0; b < 3; ++b)
        UpdateEqBand(b);
    Redraw(true);
    GetHostShell()->StripDocumentLoaded(this);
}

bool CInstrument::SaveFile(const char* path, bool withPresets)
{
    // The writer walks lists the audio thread may extend while recording.
    CRenderHoldOff hold(GetAudio());
    return SaveDocument(path, [&](FILE* out) {
        CRecordWriter w(out);
        WriteFileStart(w);
        bool ok = Write(out, withPresets);
        WriteFileEnd(w);
        return ok && w.Ok();
    });
}

void CInstrument::LoadDialog()
{
    char chosen[sizeof filePath];
    CopyText(chosen, filePath);
    if (!ChooseDocumentFile(InstrumentDialog(false), chosen, sizeof chosen))
        return;
    // A file that did not load does not become the file a later Save writes.
    char previous[sizeof filePath];
    CopyText(previous, filePath);
    CopyText(filePath, chosen);
    if (!LoadFile(filePath))
        CopyText(filePath, previous);
}

void CInstrument::SaveAsDialog()
{
    // The name proposed: the strip's path, or the detector's wave title in the export folder.
    char proposed[sizeof filePath];
    CopyText(proposed, filePath);
    char wave[260] = "";
    if (GetHostShell()->DetectorWavePath(this, wave, sizeof wave) && wave[0]) {
        char waveTitle[260];
        GetFileTitleNoExt(wave, waveTitle);
        CopyText(proposed, GetInstrumentsDir());
        AppendText(proposed, waveTitle);
    }
    // A cancelled dialog changes nothing.
    if (!ChooseDocumentFile(InstrumentDialog(true), proposed, sizeof proposed))
        return;
    CopyText(filePath, proposed);
    if (!SaveFile(filePath, false))
        GetHostShell()->ShowMessage(kInstrumentSaveFailed, kCaption);
}

void CInstrument::Save()
{
    if (!filePath[0]) {
        SaveAsDialog();
        return;
    }
    if (!SaveFile(filePath, true))
        GetHostShell()->ShowMessage(kInstrumentSaveFailed, kCaption);
}

// ---- pattern files

void SetPianoRollFile(CPianoRollFile* file)
{
    g_pianoRollFile = file;
}

CPianoRollFile* GetPianoRollFile()
{
    return g_pianoRollFile;
}

bool LoadPatternFile(CPianoRollFile* window, const char* path)
{
    if (!window || !window->strip)
        return false;
    if (!path || !path[0]) {
        GetHostShell()->EnablePianoRollSave(false);
        return false;
    }
    FILE* in = std::fopen(path, "rb");
    if (!in)
        return false;
    bool drumText = std::strcmp(Extension(path), "mtpg") == 0;
    if (!HoldsPatterns(in, drumText) || (!drumText && !AcceptDocumentExtent(in, DocumentKind::Pattern))) {
        std::fclose(in);
        return false;
    }
    GetHostShell()->EnablePianoRollSave(true);
    {
        CRenderHoldOff hold(GetAudio());
        if (drumText)
            ReadMtpgPatterns(window->strip, in);
        else
            ReadPatterns(window->strip, in);
    }
    std::fclose(in);
    GetHostShell()->ReopenPianoRoll(window->strip);
    return true;
}

bool SavePatternFile(CPianoRollFile* window, const char* path)
{
    if (!window || !window->strip)
        return false;
    if (!path || !path[0]) {
        GetHostShell()->EnablePianoRollSave(false);
        return false;
    }
    GetHostShell()->EnablePianoRollSave(true);
    return WriteStripPatterns(window->strip, path);
}

bool SaveStripPatternFile(CInstrument* strip, const char* path)
{
    if (strip && path && path[0] && WriteStripPatterns(strip, path))
        return true;
    GetHostShell()->ShowMessage(kPatternSaveFailed, kCaption);
    return false;
}

void CPianoRollFile::OnOpenPattern()
{
    char chosen[sizeof patternFileName];
    CopyText(chosen, patternFileName);
    if (!ChooseDocumentFile(PatternDialog(false), chosen, sizeof chosen))
        return;
    // A file that loads nothing does not become the file a later Save writes.
    char previous[sizeof patternFileName];
    CopyText(previous, patternFileName);
    CopyText(patternFileName, chosen);
    if (!LoadPatternFile(this, patternFileName))
        CopyText(patternFileName, previous);
}

void CPianoRollFile::OnSavePatternFileAs()
{
    char chosen[sizeof patternFileName];
    CopyText(chosen, patternFileName);
    if (!ChooseDocumentFile(PatternDialog(true), chosen, sizeof chosen))
        return;
    CopyText(patternFileName, chosen);
    if (!SavePatternFile(this, patternFileName))
        GetHostShell()->ShowMessage(kPatternSaveFailed, kCaption);
}

void CPianoRollFile::OnSavePattern()
{
    if (!patternFileName[0]) {
        OnSavePatternFileAs();
        return;
    }
    if (!SavePatternFile(this, patternFileName))
        GetHostShell()->ShowMessage(kPatternSaveFailed, kCaption);
}

void CPianoRollFile::OnSaveToPatterns()
{
    char name[512] = "";
    if (GetHostShell()->AskPresetName("Enter Pattern Name", name, sizeof name))
        OnPatternNameEntered(nullptr, name);
}

bool IsPlainPatternName(const char* name)
{
    if (!name || !name[0] || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
        return false;
    for (const char* p = name; *p; ++p) {
        unsigned char c = (unsigned char)*p;
        if (c < 32 || std::strchr("\\/:*?\"<>|", c))
            return false;
    }
    return true;
}

void OnPatternNameEntered(CControl*, const char* name)
{
    CPianoRollFile* window = GetPianoRollFile();
    if (!window)
        return;
    std::string path = std::string(GetPatternsDir()) + (name ? name : "") + ".ptn";
    if (!IsPlainPatternName(name) || path.size() >= sizeof window->patternFileName) {
        GetHostShell()->ShowMessage(kPatternNameRefused, kCaption);
        return;
    }
    if (!SavePatternFile(window, path.c_str()))
        GetHostShell()->ShowMessage(kPatternSaveFailed, kCaption);
}
