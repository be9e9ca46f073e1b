// The record form of every host text document (projects, instrument and pattern files, the
// blocks they embed): one record a line, "KEY;value;...;" ended by CR LF, written and read in
// binary mode; some records are followed by a run of raw bytes whose count they carry.
//
// Reading: lines up to their CR LF, LF or lone CR (a generous cap; a longer line is consumed and
// skipped), split at ";" (a field keeps at most 512 characters, text after the last ";" is
// dropped), numbers read as atoi and atof read them but saturating and never non-finite. Writing:
// the exact formats "%i" and "%.4f" in the C locale, lines ended by CR LF, text values never
// holding a line end.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Longest line read as a record; a longer one is consumed up to its LF and skipped.
constexpr size_t kRecordLineCap = size_t(64) << 20;
// Characters kept of one field.
constexpr size_t kRecordFieldCap = 512;
// Largest raw byte run a record may announce.
constexpr long long kRawRecordCap = (long long)256 << 20;

// ---- field conversions

// atoi of the field's leading number: 0 when there is none, saturated to 32 bits.
int32_t FieldInt(std::string_view field);
// atof of the field's leading number (0 when there is none). False for a value that is not
// finite (the caller ignores the record).
bool FieldFloat(std::string_view field, float& out);

// One range of values a field may take: readers clamp to it (or skip what lies outside).
struct CFieldRange {
    float lo;
    float hi;
    bool Holds(float v) const { return v >= lo && v <= hi; }
    float Clamp(float v) const { return v < lo ? lo : (v > hi ? hi : v); }
    int32_t Clamp(int32_t v) const
    {
        return v < (int32_t)lo ? (int32_t)lo : (v > (int32_t)hi ? (int32_t)hi : v);
    }
};

// The ranges every reader of documents, the drum-protocol decoder and preset recall use.
namespace FieldRanges {
inline constexpr CFieldRange kPattern{0, 15};
inline constexpr CFieldRange kKey{0, 127};
inline constexpr CFieldRange kVelocity{0, 127};
inline constexpr CFieldRange kStepCount{1, 16384};
inline constexpr CFieldRange kStepNumber{1, 65536};
inline constexpr CFieldRange kSwitch{0, 1};
inline constexpr CFieldRange kLevel{0, 127};
inline constexpr CFieldRange kPan{-1, 1};
inline constexpr CFieldRange kEqFreq{0, 1};
inline constexpr CFieldRange kEqQ{0, 1};
inline constexpr CFieldRange kEqGain{-1, 1};
inline constexpr CFieldRange kSwing{0, 1};
inline constexpr CFieldRange kBallXY{0, 127};
inline constexpr CFieldRange kBallRate{0, 5};
inline constexpr CFieldRange kMidiChannel{0, 17};
inline constexpr CFieldRange kController{0, 127};
inline constexpr CFieldRange kTranspose{-127, 127};
inline constexpr CFieldRange kIcon{-1, 99};
inline constexpr CFieldRange kKeyboardPosition{0, 1500};
inline constexpr CFieldRange kMixParam{0, 25};
// The arpeggiator's values by the items of their panels.
inline constexpr CFieldRange kArpMode{0, 3};
inline constexpr CFieldRange kArpHole{0, 8};
inline constexpr CFieldRange kArpExt{0, 7};
inline constexpr CFieldRange kArpExtMode{0, 3};
inline constexpr CFieldRange kArpVelocity{0, 4};
inline constexpr CFieldRange kArpInterval{0, 12};
inline constexpr CFieldRange kArpGateTime{0, 4};
inline constexpr CFieldRange kArpTempo{0, 4};
// Times of notes and automation points, in steps.
inline constexpr CFieldRange kTime{0, 16777216};
} // namespace FieldRanges

// ---- time order

// Puts a list that a reader appended to in file order into time order, once the reading is done
// (n log n however the file orders its items). Items at equal times keep the order they were
// appended in: what the list held before the reading stays in front of equal times read after it.
template <typename T, typename TimeOf>
void OrderByTime(std::vector<T*>& list, TimeOf timeOf)
{
    auto earlier = [&](const T* a, const T* b) { return timeOf(*a) < timeOf(*b); };
    if (!std::is_sorted(list.begin(), list.end(), earlier))
        std::stable_sort(list.begin(), list.end(), earlier);
}

// ---- reading

class CRecordReader {
public:
    explicit CRecordReader(FILE* in);
    CRecordReader(const CRecordReader&) = delete;
    CRecordReader& operator=(const CRecordReader&) = delete;

    // Reads the next line and splits it. False once the stream has ended or failed with nothing
    // left to read.
    bool Next();
    // Fields of the current line (the key is field 0).
    size_t Count() const { return ends.size(); }
    // The current line as read (its CR included).
    const std::string& Line() const { return line; }
    std::string_view Field(size_t i) const
    {
        if (i >= ends.size())
            return {};
        size_t start = i == 0 ? 0 : ends[i - 1] + 1, len = ends[i] - start;
        return std::string_view(line.data() + start, len < kRecordFieldCap ? len : kRecordFieldCap);
    }
    std::string_view Key() const { return Field(0); }
    bool KeyIs(std::string_view key) const { return Count() > 0 && Field(0) == key; }
    // The record "key;END;" (or "key;START;").
    bool Is(std::string_view key, std::string_view value) const
    {
        return Count() >= 2 && Field(0) == key && Field(1) == value;
    }
    int32_t Int(size_t i) const { return FieldInt(Field(i)); }
    bool Float(size_t i, float& out) const { return FieldFloat(Field(i), out); }
    // Fields from..end joined with ";": a text value that itself held ";" reads back whole.
    std::string TextFrom(size_t from) const;

    // The raw run of n bytes that follows the current line. A count below 0 or above the cap
    // reads nothing and returns false; otherwise up to n bytes are consumed (all that remain
    // when fewer), and true means all n were there. out may be null to skip them.
    bool ReadRaw(long long n, std::vector<uint8_t>* out);
    // Consumes lines up to and including the record "endKey;END;", skipping the raw runs that
    // PRESET_SIZE, PRESET_*_PARAMS and the old PLUGIN_PRESET records announce.
    void SkipBlock(std::string_view endKey);
    // The same consumption, returning the bytes consumed with the current line in front: the
    // block exactly as the file holds it.
    std::string CaptureBlock(std::string_view endKey);
    // Consumes the raw run a record of the current line announces, if it is such a record.
    void SkipRawOfCurrent();

    FILE* Stream() const { return in; }
    // Bytes left after the current position (-1 when the stream cannot tell).
    long long Remaining() const;

private:
    bool ReadLine();
    void Split();

    FILE* in;
    long long end = -1;
    std::string line;
    // Where each field of the line ends (its ";"); four bytes a field keep lines of a million
    // values small.
    std::vector<uint32_t> ends;
};

// ---- writing

// v as "%.4f" writes it, with "." as the decimal point; returns the length (out: 64 bytes).
int FormatFloat4(float v, char* out);

class CRecordWriter {
public:
    explicit CRecordWriter(FILE* out) : out(out) {}

    // "key;text;" with CR and LF of the text written as spaces.
    void Text(const char* key, const char* text);
    void Int(const char* key, int32_t v);
    void Float4(const char* key, float v);
    // A record written in pieces: Begin("KEY") then values, then End().
    void Begin(const char* key);
    void AddInt(int32_t v);
    void AddFloat4(float v);
    void AddEmpty() { line += ';'; }
    void End();
    void Raw(const void* data, size_t n);
    // No write has failed so far.
    bool Ok() const { return out && !std::ferror(out); }
    FILE* Stream() const { return out; }

private:
    FILE* out;
    std::string line;
};

// Files the program writes end with the record "FILE;END;", which readers skip as a key they do
// not know, so a file cut after any of its line ends shows. A song announces it in the value after
// its version ("VERSION;1.5;FILE;"), instrument and pattern files in a first record "FILE;START;".
// Files without the announcement are of the older form, whose end cannot be told.
constexpr const char* kFileKey = "FILE";
void WriteFileStart(CRecordWriter& w);
void WriteFileEnd(CRecordWriter& w);

// Reads records from the start of in with look until it returns true or the records end, then
// puts the stream back at its start for the real reading. True when look found what it looks for.
bool PeekRecords(FILE* in, const std::function<bool(CRecordReader&)>& look);

// Writes a document through a temporary file in the target's folder, moved over the target only
// when everything was written. False (and the target untouched) on any failure.
bool SaveDocument(const char* path, const std::function<bool(FILE*)>& write);
