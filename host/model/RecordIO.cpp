/*
 * Turns a stdio stream into records split at ";" and writes records back in the same form. Next
 * pulls one line into a shared buffer and rebuilds the table of field ends, so the views that
 * Field and Key hand out last only until the next read. Raw bytes are not part of a line: they
 * have to be read or skipped right after the record that carries their count, or they would be
 * parsed as records. A written record is assembled in the writer's own line buffer and goes to the
 * stream in one piece once it is complete.
 */
#include "host/model/RecordIO.h"

#include "common/SafeFile.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <clocale>
#include <charconv>
#include <cstring>

#include "host/engine/ProgramImage.h"
#include "host/engine/TextUtil.h"

#if defined(_WIN32)
#define KOVA_GETC(f) std::getc(f)
#else
// Reads without taking the stream's lock for each byte, so no other thread may use the stream
// meanwhile.
#define KOVA_GETC(f) getc_unlocked(f)
#endif

namespace {

// The field as a terminated text in buf (fields are at most kRecordFieldCap characters).
const char* Terminated(std::string_view field, char (&buf)[kRecordFieldCap + 1])
{
    size_t n = field.size() < kRecordFieldCap ? field.size() : kRecordFieldCap;
    if (n > 0)
        std::memcpy(buf, field.data(), n);
    buf[n] = 0;
    return buf;
}

// PLUGIN_PRESET with START in field 1 opens a block and carries no count; with other values that
// field is taken as the byte count, as it is for the remaining keys.
bool AnnouncesRawRun(const CRecordReader& r)
{
    std::string_view key = r.Key();
    return key == "PRESET_SIZE" || key == "PRESET_PLUGIN_PARAMS" || key == "PRESET_INSERT1_PARAMS" ||
           key == "PRESET_INSERT2_PARAMS" || (key == "PLUGIN_PRESET" && r.Field(1) != "START");
}

} // namespace

int32_t FieldInt(std::string_view field)
{
    char buf[kRecordFieldCap + 1];
    const char* s = Terminated(field, buf);
    errno = 0;
    // Parsing in 64 bits leaves room to see an overflow: "3000000000" comes out as 2147483647
    // instead of wrapping negative, and "12abc" gives 12.
    long long v = std::strtoll(s, nullptr, 10);
    if (v > INT32_MAX)
        return INT32_MAX;
    if (v < INT32_MIN)
        return INT32_MIN;
    return (int32_t)v;
}

bool FieldFloat(std::string_view field, float& out)
{
    char buf[kRecordFieldCap + 1];
    const char* s = Terminated(field, buf);
    // Files always use "."; strtod reads the decimal point of the process's locale.
    const char point = *std::localeconv()->decimal_point;
    if (point != '.') {
        // Changes the local copy only, which s also points to, so the record's own text keeps its
        // ".".
        if (char* dot = std::strchr(buf, '.'))
            *dot = point;
    }
    double v = std::strtod(s, nullptr);
    // strtod accepts "inf" and "nan" too. The limit lies just under the largest float, so the
    // narrowing below cannot overflow, and out keeps its old value when this fails.
    if (!std::isfinite(v) || std::fabs(v) > 3.0e38)
        return false;
    out = (float)v;
    return true;
}

// ---- reading

CRecordReader::CRecordReader(FILE* stream) : in(stream)
{
    if (!in)
        return;
    // The end is measured once, by seeking there and back. If a step fails, end stays -1 and
    // Remaining reports the count as unknown.
    long at = std::ftell(in);
    if (at >= 0 && std::fseek(in, 0, SEEK_END) == 0) {
        long size = std::ftell(in);
        if (std::fseek(in, at, SEEK_SET) == 0 && size >= at)
            end = size;
    }
}

long long CRecordReader::Remaining() const
{
    if (!in || end < 0)
        return -1;
    long at = std::ftell(in);
    return at < 0 || at > end ? -1 : end - at;
}

bool CRecordReader::ReadLine()
{
    return ReadRecordLine(in, line, kRecordLineCap);
}

void CRecordReader::Split()
{
    ends.clear();
    // A NUL ends the line's text, as for every record reader.
    size_t n = line.size();
    if (const void* nul = std::memchr(line.data(), 0, n))
        n = (size_t)(static_cast<const char*>(nul) - line.data());
    // Only the positions of the separators are stored: "KEY;5;" gives 3 and 5, so field 1 starts
    // at 4 and is one character long. The line cap keeps every position within 32 bits.
    const char* p = line.data();
    for (const char* at = p; (at = static_cast<const char*>(std::memchr(at, ';', n - (size_t)(at - p)))); ++at)
        ends.push_back((uint32_t)(at - p));
}

bool CRecordReader::Next()
{
    if (!ReadLine()) {
        // Without this, Count and Key would go on describing the previous record after the end.
        ends.clear();
        return false;
    }
    Split();
    return true;
}

// For "T;a;b;" a start of 1 gives "a;b". Each piece is still cut at the field cap, and a start
// past the last field gives an empty text.
std::string CRecordReader::TextFrom(size_t from) const
{
    std::string text;
    for (size_t i = from; i < Count(); ++i) {
        if (i > from)
            text += ';';
        std::string_view f = Field(i);
        text.append(f.data(), f.size());
    }
    return text;
}

bool CRecordReader::ReadRaw(long long n, std::vector<uint8_t>* out)
{
    if (out)
        out->clear();
    if (!in || n < 0 || n > kRawRecordCap)
        return false;
    long long left = Remaining();
    // Bounding the run by what the stream still holds comes before the buffer is sized, so a huge
    // count in a short file does not allocate that much.
    long long take = left >= 0 && left < n ? left : n;
    if (out) {
        out->resize((size_t)take);
        size_t got = take > 0 ? std::fread(out->data(), 1, (size_t)take, in) : 0;
        out->resize(got);
        return (long long)got == n;
    }
    long long skipped = 0;
    // Seeking past the end of a file can succeed, so it is the bound on take that lets a short run
    // be noticed. When the end is unknown the bytes are read one by one and counted.
    if (left >= 0) {
        if (take > 0 && std::fseek(in, (long)take, SEEK_CUR) == 0)
            skipped = take;
    } else {
        while (skipped < take && KOVA_GETC(in) != EOF)
            ++skipped;
    }
    return skipped == n;
}

void CRecordReader::SkipRawOfCurrent()
{
    if (Count() >= 2 && AnnouncesRawRun(*this))
        ReadRaw(Int(1), nullptr);
}

// Raw runs are stepped over because their bytes could look like the end record. The first match
// ends the block, with no count of nested blocks of the same key; without a match everything up to
// the end of the stream is consumed.
void CRecordReader::SkipBlock(std::string_view endKey)
{
    while (Next()) {
        if (Is(endKey, "END"))
            return;
        SkipRawOfCurrent();
    }
}

std::string CRecordReader::CaptureBlock(std::string_view endKey)
{
    // Has to be taken before SkipBlock, which overwrites the line buffer.
    std::string bytes = line + "\n";
    long from = std::ftell(in);
    SkipBlock(endKey);
    long to = std::ftell(in);
    // If the positions are unusable only the first line is returned, although the block has
    // already been consumed.
    if (from < 0 || to < from || std::fseek(in, from, SEEK_SET) != 0)
        return bytes;
    size_t start = bytes.size();
    bytes.resize(start + (size_t)(to - from));
    size_t got = std::fread(bytes.data() + start, 1, (size_t)(to - from), in);
    bytes.resize(start + got);
    // Leaves the stream just behind the block, where SkipBlock alone would have left it.
    std::fseek(in, to, SEEK_SET);
    return bytes;
}

// ---- writing

void CRecordWriter::Text(const char* key, const char* text)
{
    line.assign(key);
    line += ';';
    // A null text is written as an empty value. A ";" is not escaped; TextFrom joins such a value
    // again when it is read.
    for (const char* p = text ? text : ""; *p; ++p)
        line += (*p == '\r' || *p == '\n') ? ' ' : *p;
    line += ";\r\n";
    Raw(line.data(), line.size());
}

void CRecordWriter::Int(const char* key, int32_t v)
{
    Begin(key);
    AddInt(v);
    End();
}

void CRecordWriter::Float4(const char* key, float v)
{
    Begin(key);
    AddFloat4(v);
    End();
}

// Text uses the same buffer, so calling it between Begin and End would discard the record begun
// here.
void CRecordWriter::Begin(const char* key)
{
    line.assign(key);
    line += ';';
}

void CRecordWriter::AddInt(int32_t v)
{
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    *res.ptr++ = ';';
    line.append(buf, (size_t)(res.ptr - buf));
}

int FormatFloat4(float v, char* out)
{
    // Below 1e9 a float times 10000 is exact in a double and has few enough digits for every
    // printf to write it exactly, so the rounding below is printf's own except at
    // an exact half, which is left to printf (platforms round those differently).
    double d = (double)v;
    if (std::isfinite(d) && std::fabs(d) < 1.0e9) {
        double scaled = std::fabs(d) * 10000.0;
        double whole = std::floor(scaled);
        double frac = scaled - whole;
        // 1.23456 scales to about 12345.6 and rounds up to 12346, written as "1.2346". 0.03125
        // scales to exactly 312.5 and goes to printf.
        if (frac != 0.5) {
            uint64_t r = (uint64_t)whole + (frac > 0.5 ? 1u : 0u);
            char* p = out;
            // The sign bit is tested rather than d < 0, so negative zero keeps its "-" as with
            // printf.
            if (std::signbit(d))
                *p++ = '-';
            p = std::to_chars(p, p + 24, r / 10000u).ptr;
            uint32_t f = (uint32_t)(r % 10000u);
            p[0] = '.';
            p[1] = (char)('0' + f / 1000u);
            p[2] = (char)('0' + f / 100u % 10u);
            p[3] = (char)('0' + f / 10u % 10u);
            p[4] = (char)('0' + f % 10u);
            return (int)(p + 5 - out);
        }
    }
    char buf[64];
    int n = std::snprintf(buf, sizeof buf, "%.4f", d);
    if (n < 0 || (size_t)n >= sizeof buf)
        n = std::snprintf(buf, sizeof buf, "0.0000");
    // The decimal separator of files is "." whatever the locale says.
    for (int i = 0; i < n; ++i) {
        if (buf[i] == ',')
            buf[i] = '.';
    }
    // No terminator is written on either path; the returned length alone marks the end.
    std::memcpy(out, buf, (size_t)n);
    return n;
}

void CRecordWriter::AddFloat4(float v)
{
    char buf[64];
    int n = FormatFloat4(v, buf);
    buf[n++] = ';';
    line.append(buf, (size_t)n);
}

void CRecordWriter::End()
{
    line += "\r\n";
    Raw(line.data(), line.size());
}

void CRecordWriter::Raw(const void* data, size_t n)
{
    // A failed write is not reported here. It stays in the stream's error flag, which Ok reads.
    if (out && n)
        std::fwrite(data, 1, n, out);
}

void WriteFileStart(CRecordWriter& w)
{
    w.Text(kFileKey, "START");
}

void WriteFileEnd(CRecordWriter& w)
{
    w.Text(kFileKey, "END");
}

bool PeekRecords(FILE* in, const std::function<bool(CRecordReader&)>& look)
{
    if (!in)
        return false;
    bool found = false;
    {
        CRecordReader r(in);
        // Raw runs are not skipped between records, so look has to do that itself where it
        // matters.
        while (!found && r.Next())
            found = look(r);
    }
    std::clearerr(in);
    std::rewind(in);
    return found;
}

bool SaveDocument(const char* path, const std::function<bool(FILE*)>& write)
{
    return WriteFileThroughTemporary(path, write);
}
