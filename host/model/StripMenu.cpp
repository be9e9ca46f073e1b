// The commands of the strip menu (the popup is built and tracked on the platform side).
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "host/controls/PatternSelCtrl.h"
#include "host/controls/SwitchCtrl.h"
#include "host/engine/Audio.h"
#include "host/engine/Globals.h"
#include "host/engine/HostShell.h"
#include "host/engine/Plugin.h"
#include "host/model/DocumentDialogs.h"
#include "host/model/DocumentExtent.h"
#include "host/model/Documents.h"
#include "host/model/Instrument.h"
#include "host/model/StripPlatform.h"
#include "common/BoundedText.h"

// The file lists keep clear of the other commands' ids.
static_assert(CInstrument::kMenuInstrumentFileBase >= CInstrument::kMenuLoopCreatorLast);
// File items start at base + 1, so a base may equal the last id before it, but the top of a file
// range must stay strictly below the next command. An overlap would make RunMenuCommand take a
// file for a command or the reverse.
static_assert(CInstrument::kMenuInstrumentFileLast < CInstrument::kMenuSelectPlugin);
static_assert(CInstrument::kMenuPatternFileBase >= CInstrument::kMenuSavePattern + 1);
static_assert(CInstrument::kMenuPatternFileLast < CInstrument::kMenuMoveUp);

namespace {

// Loading and saving share the PatternDir setting, so each opens where the other last chose a
// file. Loading also offers the all-files filter.
DocumentFileDialog PatternFileDialog(bool save)
{
    return {save, "Choose the Pattern file", "Kova Pattern File (*.ptn)", "*.ptn", "ptn", "PatternDir", !save};
}

// n counts from 1, as the file items' ids do: n = 1 gives files[0], and 0 or a number past the end
// gives null. The pointer goes into the caller's vector and lives no longer than it.
const std::string* FileAt(const std::vector<std::string>& files, int n)
{
    return n >= 1 && (size_t)n <= files.size() ? &files[(size_t)n - 1] : nullptr;
}

} // namespace

// The strip's position in the audio's list, or -1 without audio or when the strip is not in that
// list.
int CInstrument::ConsoleIndex() const
{
    CAudio* audio = GetAudio();
    if (!audio)
        return -1;
    const auto& list = audio->instruments;
    auto it = std::find(list.begin(), list.end(), this);
    return it == list.end() ? -1 : (int)(it - list.begin());
}

bool CInstrument::LoadPatternFileIntoStrip(const char* path)
{
    if (!path || !path[0])
        return false;
    FILE* in = std::fopen(path, "rb");
    if (!in)
        return false;
    // Both checks come before anything is changed, so a false result leaves the strip's patterns
    // as they were.
    if (!HoldsPatterns(in, false) || !AcceptDocumentExtent(in, DocumentKind::Pattern)) {
        std::fclose(in);
        return false;
    }
    {
        // The inner block ends the hold before the file is closed and the windows are redrawn; the
        // pattern change, declared later, ends before the hold does.
        CRenderHoldOff hold(GetAudio());
        // The read empties and refills the patterns and their automation as a whole.
        CPatternChange change(this);
        ReadPatterns(this, in);
    }
    std::fclose(in);
    GetHostShell()->RequestPianoRollRedraw(this);
    // Selecting the already selected pattern is no idle call: it sets playingPattern to it, drops
    // a queued pattern and sends the new contents to the drums.
    SelectPattern(selectedPattern);
    if (patternSelector)
        patternSelector->Redraw(true);
    return true;
}

// Cases that break reach FinishStripChange; those that return skip it, such as saving, moving, a
// cancelled pattern dialog or a pattern file that was refused.
void CInstrument::RunMenuCommand(int id, const std::vector<std::string>& instrumentFiles,
                                 const std::vector<std::string>& patternFiles)
{
    CAudio* audio = GetAudio();
    if (id <= 0)
        return;
    if (id >= kMenuLoopCreatorFirst && id <= kMenuLoopCreatorLast) {
        // The first item gives loop 0, all patterns, and the item n places after it gives pattern
        // n.
        RunStripLoopCreator(this, id - kMenuLoopCreatorFirst);
        return;
    }
    // This test needs the move and remove commands to have neighbouring ids, with Move Up lowest
    // and Remove highest.
    if (id >= kMenuMoveUp && id <= kMenuRemove) {
        int at = ConsoleIndex();
        if (!audio || at < 0)
            return;
        {
            CRenderHoldOff hold(audio);
            auto& list = audio->instruments;
            // At either end of the list a move changes nothing: at index 0, Move Up fails this
            // test and matches neither of the other two.
            if (id == kMenuMoveUp && at > 0) {
                std::swap(list[(size_t)at], list[(size_t)at - 1]);
            } else if (id == kMenuMoveDown && (size_t)at + 1 < list.size()) {
                std::swap(list[(size_t)at], list[(size_t)at + 1]);
            } else if (id == kMenuRemove) {
                // The menu button outlives the strip's other controls: this runs inside its callback.
                if (menuSwitch)
                    menuSwitch->SetVisible(false);
                // The solo state is cleared on the whole list while the soloed strip is still in
                // it; otherwise the remaining strips would stay muted by a solo that is gone.
                if (solo == 1.0f)
                    for (CInstrument* s : list)
                        s->solo = s->mutedBySolo = 0.0f;
                // From here on no member of the strip is touched, only the shell.
                Remove();
            }
        }
        GetHostShell()->LayoutStrips();
        return;
    }
    switch (id) {
    case kMenuReset: {
        {
            CRenderHoldOff hold(audio);
            Reset();
        }
        ShowMixReadouts();
        SendPatternToDrums();
        break;
    }
    case kMenuLoadInstrument: LoadDialog(); break;
    case kMenuSaveInstrument: SaveAsDialog(); return;
    case kMenuSelectPlugin: {
        // A strip whose plug-in was missing keeps its own title.
        bool missing = PluginMissing();
        // A missing plug-in's strip takes the new product name only when its title is empty.
        // PluginMissing was asked beforehand because the selection can change its answer.
        if (SelectStripPlugin() && (!missing || !title[0])) {
            CopyText(title, plugin->product);
            if (titleButton)
                CopyText(titleButton->valueText, title);
        }
        break;
    }
    case kMenuSavePattern: {
        char path[260] = "";
        if (!ChooseDocumentFile(PatternFileDialog(true), path, sizeof path))
            return;
        SaveStripPatternFile(this, path);
        return;
    }
    case kMenuLoadPattern: {
        char path[260] = "";
        if (!ChooseDocumentFile(PatternFileDialog(false), path, sizeof path) || !LoadPatternFileIntoStrip(path))
            return;
        break;
    }
    default:
        // The base itself is no item. Base + 1 is the first file, and an id past the list's end
        // finds no file and does nothing.
        if (id > kMenuInstrumentFileBase && id <= kMenuInstrumentFileLast) {
            const std::string* file = FileAt(instrumentFiles, id - kMenuInstrumentFileBase);
            if (!file)
                return;
            LoadFile(file->c_str());
        } else if (id > kMenuPatternFileBase && id <= kMenuPatternFileLast) {
            const std::string* file = FileAt(patternFiles, id - kMenuPatternFileBase);
            if (!file || !LoadPatternFileIntoStrip(file->c_str()))
                return;
        } else {
            return;
        }
        break;
    }
    FinishStripChange();
}

void CInstrument::OnMenuButton(CControl* c)
{
    CInstrument* strip = c ? static_cast<CInstrument*>(c->owner) : nullptr;
    if (!strip || strip->ConsoleIndex() < 0)
        return;
    // The strip stays the current one of the main window and the tool windows.
    SetCurrentInstrumentOverride(strip);
    std::vector<std::string> instrumentFiles, patternFiles;
    // The menu fills both lists in id order, and the same lists must go to RunMenuCommand, which
    // turns the id back into a file. An id of 0 ends there at once.
    int id = TrackStripMenu(strip, instrumentFiles, patternFiles);
    strip->RunMenuCommand(id, instrumentFiles, patternFiles);
}
