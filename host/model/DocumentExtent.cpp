/*
 * Finds out whether a document was cut short and words the result for the user. MeasureDocument
 * walks the records once with a stack of open blocks and fills a DocumentExtent; the notice and
 * question texts are built from that, and AcceptDocumentExtent puts the question through the host
 * shell when the extent is incomplete. The overloads taking a stream leave it open and put its
 * position back, while those taking a path open the file in binary and close it themselves.
 */
#include "host/model/DocumentExtent.h"

#include "host/engine/HostShell.h"
#include "host/model/RecordIO.h"

#include <vector>

namespace {

// The END key of a block that the record opens ("key;START;"), or empty.
std::string_view BlockEnd(const CRecordReader& r)
{
    // The views returned here point at literals, so they stay valid after the reader moves on to
    // the next record.
    if (r.Field(1) != "START")
        return {};
    std::string_view key = r.Key();
    if (key == "PATTERNS")
        return "PATTERNS";
    // The name may stand anywhere in the key, and the caller's stack keeps the bare name. This
    // test comes before PRESET, so a key holding both counts as an event block.
    if (key.find("PARAM_EVENTS") != std::string_view::npos)
        return "PARAM_EVENTS";
    if (key.find("PRESET") != std::string_view::npos)
        return "PRESET";
    return {};
}

// PLUGIN_PRESET has two forms: with START it opens a block, otherwise its field 1 is a byte count
// like that of the other keys here.
bool AnnouncesRaw(const CRecordReader& r)
{
    std::string_view key = r.Key();
    return key == "PRESET_SIZE" || key == "PRESET_PLUGIN_PARAMS" || key == "PRESET_INSERT1_PARAMS" ||
           key == "PRESET_INSERT2_PARAMS" || (key == "PLUGIN_PRESET" && r.Field(1) != "START");
}

// The last byte is a line end (a cut between CR and LF loses nothing).
bool EndsWithLineEnd(std::FILE* in)
{
    // A stream that cannot seek, and an empty file, count as ending properly, so neither is
    // reported as cut by this test alone.
    if (std::fseek(in, 0, SEEK_END) != 0)
        return true;
    long size = std::ftell(in);
    bool ends = true;
    if (size > 0 && std::fseek(in, size - 1, SEEK_SET) == 0) {
        int c = std::fgetc(in);
        ends = c == '\n' || c == '\r';
    }
    std::fseek(in, 0, SEEK_SET);
    return ends;
}

// Zero takes the plural: "0 notes", "1 note", "2 notes".
const char* Plural(long long n, const char* one, const char* many)
{
    return n == 1 ? one : many;
}

} // namespace

DocumentExtent MeasureDocument(std::FILE* in, DocumentKind kind)
{
    DocumentExtent e;
    if (!in)
        return e;
    // EndsWithLineEnd leaves the stream at offset 0, so the caller's position is kept here and
    // restored both before the walk and after it.
    long start = std::ftell(in);
    e.complete = EndsWithLineEnd(in);
    std::fseek(in, start < 0 ? 0 : start, SEEK_SET);
    std::vector<std::string> open;
    // The file announces its closing record in its first record, and has it.
    bool first = true, announced = false, closed = false;
    {
        // The reader lives in this inner block so that it is gone before the stream is
        // repositioned below.
        CRecordReader r(in);
        while (r.Next()) {
            // Such a record is passed over before the test for the first record, so it does not
            // use up the announcement.
            if (r.Count() < 2)
                continue;
            if (first) {
                first = false;
                announced = kind == DocumentKind::Song ? r.KeyIs("VERSION") && r.Field(2) == kFileKey
                                                       : r.Is(kFileKey, "START");
                if (announced && kind != DocumentKind::Song)
                    continue;
            }
            // The closing record counts only at the outermost level. Met inside an open block it
            // is passed by, and the file stays unclosed.
            if (open.empty() && r.Is(kFileKey, "END")) {
                closed = true;
                continue;
            }
            // Only the innermost block can end: with PLUGIN and PATTERNS open, a PLUGIN END
            // changes nothing until PATTERNS has ended.
            if (!open.empty() && r.Is(open.back(), "END")) {
                open.pop_back();
                continue;
            }
            // Inside a strip the stack is not empty, so a further PLUGIN record there is not
            // counted as another strip.
            if (kind == DocumentKind::Song && open.empty() && r.KeyIs("PLUGIN")) {
                if (r.Field(1) != "END") {
                    ++e.strips;
                    open.push_back("PLUGIN");
                }
                continue;
            }
            if (std::string_view end = BlockEnd(r); !end.empty()) {
                open.emplace_back(end);
                continue;
            }
            if (r.KeyIs("PATTERN_NOTES") && r.Count() >= 4) {
                // Four leading fields, then four per note: 12 fields make 2 notes, and 11 make 1,
                // since the division drops a note that is not whole.
                e.notes += (long long)(r.Count() - 4) / 4;
            } else if (r.KeyIs("PRESET_ADD")) {
                ++e.presets;
            } else if (AnnouncesRaw(r)) {
                // With 500 bytes announced and 120 left, the file is incomplete. The run is then
                // passed over, because its bytes are not records and could look like block starts
                // or ends.
                long long n = r.Int(1), left = r.Remaining();
                if (n >= 0 && n <= kRawRecordCap && left >= 0 && left < n)
                    e.complete = false;
                r.ReadRaw(n, nullptr);
            }
        }
    }
    // A missing closing record counts only if it was announced; files of the older form are judged
    // by the other signs.
    if (!open.empty() || (announced && !closed))
        e.complete = false;
    // PLUGIN is pushed only onto an empty stack, so an unfinished strip is at the front whatever
    // is open inside it.
    e.lastStripCut = kind == DocumentKind::Song && !open.empty() && open.front() == "PLUGIN";
    // The walk runs into the end of the file; the flags are cleared because the caller goes on to
    // read the same stream.
    std::clearerr(in);
    std::fseek(in, start < 0 ? 0 : start, SEEK_SET);
    return e;
}

std::string IncompleteDocumentNotice(const DocumentExtent& e, DocumentKind kind)
{
    const char* what = kind == DocumentKind::Song ? "song" : kind == DocumentKind::Instrument ? "instrument" : "pattern";
    std::string text = std::string("This ") + what + " file is incomplete: it ends before all of it was written.\n\n";
    text += "What can be read: ";
    char part[160];
    // For 3 strips, the last one cut, and 120 notes this gives "3 strips (the last one cut short),
    // 120 notes.".
    if (kind == DocumentKind::Song) {
        std::snprintf(part, sizeof part, "%d %s%s, ", e.strips, Plural(e.strips, "strip", "strips"),
                      e.lastStripCut ? (e.strips == 1 ? " (cut short)" : " (the last one cut short)") : "");
        text += part;
    }
    std::snprintf(part, sizeof part, "%lld %s", e.notes, Plural(e.notes, "note", "notes"));
    text += part;
    if (kind == DocumentKind::Instrument) {
        std::snprintf(part, sizeof part, ", %d %s", e.presets, Plural(e.presets, "preset", "presets"));
        text += part;
    }
    return text + ".";
}

std::string IncompleteDocumentNotice(const char* path, DocumentKind kind)
{
    // Binary mode keeps byte counts and file offsets equal to what is on disk, which the raw run
    // check depends on.
    std::FILE* in = path && path[0] ? std::fopen(path, "rb") : nullptr;
    if (!in)
        return {};
    DocumentExtent e = MeasureDocument(in, kind);
    std::fclose(in);
    return e.complete ? std::string() : IncompleteDocumentNotice(e, kind);
}

// Each kind gets its own closing words, because answering No keeps something different.
std::string IncompleteDocumentText(const DocumentExtent& e, DocumentKind kind)
{
    std::string text = IncompleteDocumentNotice(e, kind) + "\n\nLoad what can be read? ";
    text += kind == DocumentKind::Song         ? "(No keeps the song that is open.)"
            : kind == DocumentKind::Instrument ? "(No leaves the strip as it is.)"
                                               : "(No leaves the patterns as they are.)";
    return text;
}

bool AcceptDocumentExtent(std::FILE* in, DocumentKind kind)
{
    DocumentExtent e = MeasureDocument(in, kind);
    if (e.complete)
        return true;
    // The temporary string lives to the end of this statement, so the pointer stays valid during
    // the call.
    return GetHostShell()->AskYesNo(IncompleteDocumentText(e, kind).c_str(), "KovaStudio");
}

bool AcceptDocumentExtent(const char* path, DocumentKind kind)
{
    std::FILE* in = path && path[0] ? std::fopen(path, "rb") : nullptr;
    if (!in)
        return false;
    bool ok = AcceptDocumentExtent(in, kind);
    std::fclose(in);
    return ok;
}
