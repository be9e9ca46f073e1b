// Building, applying, saving and loading program and bank images of a plug-in.
#include "host/engine/ProgramImage.h"

#include "common/BoundedText.h"
#include "host/engine/Audio.h"
#include "host/engine/HostShell.h"
#include "host/engine/Plugin.h"
#include "host/engine/TextUtil.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

// Counts reported by a plug-in, bounded so that image sizes stay far inside 32 bits.
constexpr int kMaxReportedCount = 1 << 16;

// A count of -3 becomes 0 and 70000 becomes 65536, so the result can be used for sizes and loops
// without a further sign check.
int BoundedCount(int n)
{
    if (n < 0)
        return 0;
    return n > kMaxReportedCount ? kMaxReportedCount : n;
}

// Overwrites four bytes in place; out must already reach at + 4.
void Put32(std::vector<uint8_t>& out, size_t at, int32_t v)
{
    WriteBigEndian32(out.data() + at, v);
}

// Stores the bit pattern, not a converted number: 1.0f is written as the bytes 3F 80 00 00.
void PutFloat(uint8_t* p, float f)
{
    int32_t v;
    std::memcpy(&v, &f, 4);
    WriteBigEndian32(p, v);
}

// Any bit pattern comes back, NaN and infinity included, which is why the callers pass the result
// through SetParameterChecked.
float GetFloat(const uint8_t* p)
{
    int32_t v = ReadBigEndian32(p);
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}

// A program name from an image, terminated and cut to what plug-ins take.
void NameFromImage(const uint8_t* field, char (&out)[kVstHostStringBuffer])
{
    std::memset(out, 0, sizeof out);
    size_t n = 0;
    // The length limit counts as much as the zero byte, since a name that fills its field has no
    // terminator.
    while (n < kVstMaxProgNameLen - 1 && field[n])
        ++n;
    std::memcpy(out, field, n);
}

// A 'FxCk' program record of the current program: 56 header bytes then the values.
void AppendProgramRecord(CPlugin* p, std::vector<uint8_t>& out, int numParams)
{
    // Kept as an offset because the resize may move the buffer, and because a bank appends one
    // record after another to the same vector.
    size_t at = out.size();
    out.resize(at + kFxpHeaderSize + 4 * (size_t)numParams, 0);
    WriteBigEndian32(out.data() + at, cMagic);
    WriteBigEndian32(out.data() + at + 4, 0);
    WriteBigEndian32(out.data() + at + 8, fMagic);
    WriteBigEndian32(out.data() + at + 12, 1);
    WriteBigEndian32(out.data() + at + 16, p->effect->uniqueID);
    WriteBigEndian32(out.data() + at + 20, p->effect->version);
    WriteBigEndian32(out.data() + at + 24, numParams);
    char name[kFxpNameSize];
    GetPluginProgramName(p, name, sizeof name);
    // Copied without its terminator; the resize has already zeroed the rest of the field.
    std::memcpy(out.data() + at + kFxpNameOffset, name, std::strlen(name));
    for (int i = 0; i < numParams; ++i)
        PutFloat(out.data() + at + kFxpHeaderSize + 4 * (size_t)i, p->effect->getParameter(p->effect, i));
}

bool HasChunks(const AEffect* e)
{
    return (e->flags & effFlagsProgramChunks) != 0;
}

bool ReadWholeFile(const char* path, std::vector<uint8_t>& out)
{
    FILE* f = path && path[0] ? std::fopen(path, "rb") : nullptr;
    if (!f)
        return false;
    bool ok = std::fseek(f, 0, SEEK_END) == 0;
    long size = ok ? std::ftell(f) : -1;
    ok = ok && size >= 0 && std::fseek(f, 0, SEEK_SET) == 0;
    if (ok) {
        out.resize((size_t)size);
        // An empty file counts as read. The image readers then refuse it for being shorter than a
        // header.
        ok = size == 0 || std::fread(out.data(), 1, (size_t)size, f) == (size_t)size;
    }
    std::fclose(f);
    return ok;
}

// Writes the bytes through a temporary file beside path.
bool WriteFileSafely(const char* path, const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    return WriteFileThroughTemporary(path, [&](FILE* f) {
        // Either part may be empty, as the data is for a plug-in that returned no chunk. A short
        // write makes the callback report failure.
        return (a.empty() || std::fwrite(a.data(), 1, a.size(), f) == a.size()) &&
               (b.empty() || std::fwrite(b.data(), 1, b.size(), f) == b.size());
    });
}

// Hands the chunk that follows a header of headerSize bytes (its size in the header's last
// field) to the plug-in: index 1 a program, 0 a bank. Sizes are checked against the image.
bool SetChunkFromImage(CPlugin& plugin, const uint8_t* image, size_t size, size_t headerSize, int index)
{
    // The size test comes first so that the size field can be read and the subtraction below
    // cannot wrap.
    if (!HasChunks(plugin.effect) || size < headerSize)
        return false;
    int32_t chunkSize = ReadBigEndian32(image + headerSize - 4);
    // With a 60-byte header, a 100-byte image can hold a chunk of at most 40 bytes; a larger or
    // negative size is refused before the plug-in sees it.
    if (chunkSize < 0 || (size_t)chunkSize > size - headerSize)
        return false;
    plugin.Dispatch(effBeginSetProgram, 0, 0, nullptr, 0.0f);
    // The plug-in gets a pointer into the image itself, so the image must stay alive during the
    // call. Its answer is not looked at: true means that the chunk was handed over.
    plugin.Dispatch(effSetChunk, index, chunkSize, const_cast<uint8_t*>(image + headerSize), 0.0f);
    plugin.Dispatch(effEndSetProgram, 0, 0, nullptr, 0.0f);
    return true;
}

} // namespace

// Takes the magic in either byte order. It reads four bytes, so callers check the size first.
bool IsChunkMagic(const uint8_t* p)
{
    uint32_t v = (uint32_t)ReadBigEndian32(p);
    return v == (uint32_t)cMagic || SwapBytes32(v) == (uint32_t)cMagic;
}

int FormatPresetSizeLine(char* out, size_t outSize, int count)
{
    // The count is padded to ten characters, enough for any non-negative int, so the line has the
    // same length for 0 as for 1234. WritePresetBlock relies on this to overwrite the line in
    // place.
    return FormatText(out, outSize, "%s;%10i;\r\n", "PRESET_SIZE", count);
}

void GetPluginProgramName(CPlugin* plugin, char* out, size_t outSize)
{
    if (!out || outSize == 0)
        return;
    // Emptied before the checks, so the caller has a valid string even without a plug-in.
    out[0] = 0;
    if (!plugin || !plugin->effect)
        return;
    char buffer[kVstHostStringBuffer] = {};
    plugin->Dispatch(effGetProgramName, 0, 0, buffer, 0.0f);
    // Ends the text even if the plug-in filled the whole buffer.
    buffer[sizeof buffer - 1] = 0;
    CopyText(out, outSize, buffer);
}

void CPlugin::RefreshProgramName()
{
    if (effect)
        GetPluginProgramName(this, programName, sizeof programName);
}

// Splits the image in two: header and data written one after the other form the file. A plug-in
// with chunks supplies its own block of bytes, any other gets one float per parameter.
bool CPlugin::BuildFxp(std::vector<uint8_t>& header, std::vector<uint8_t>& data)
{
    header.clear();
    data.clear();
    if (!effect)
        return false;
    if (HasChunks(effect)) {
        header.assign(kFxpChunkHeaderSize, 0);
        Put32(header, 0, cMagic);
        Put32(header, 8, chunkPresetMagic);
        Put32(header, 12, 1);
        Put32(header, 16, effect->uniqueID);
        Put32(header, 20, effect->version);
        Put32(header, 24, effect->numParams);
        char name[kFxpNameSize];
        GetPluginProgramName(this, name, sizeof name);
        std::memcpy(header.data() + kFxpNameOffset, name, std::strlen(name));
        void* chunk = nullptr;
        VstIntPtr size = Dispatch(effGetChunk, 1, 0, &chunk, 0.0f);
        // The limit keeps header plus chunk within a signed 32-bit size. A missing or unusable
        // chunk becomes size 0, and the call still succeeds with a header alone.
        if (!chunk || size <= 0 || size > INT32_MAX - (VstIntPtr)kFxpChunkHeaderSize)
            size = 0;
        Put32(header, 56, (int32_t)size);
        // Copied at once, because the chunk pointer refers to memory the plug-in provides.
        if (size > 0)
            data.assign(static_cast<const uint8_t*>(chunk), static_cast<const uint8_t*>(chunk) + size);
        return true;
    }
    int numParams = BoundedCount(effect->numParams);
    std::vector<uint8_t> record;
    AppendProgramRecord(this, record, numParams);
    header.assign(record.begin(), record.begin() + kFxpHeaderSize);
    data.assign(record.begin() + kFxpHeaderSize, record.end());
    return true;
}

// Applies a program image to the current program. The magic, the format version 1 and the
// plug-in's unique ID must match; the plug-in version at offset 20 is not compared.
bool CPlugin::ReadFxp(const uint8_t* image, size_t size)
{
    if (!effect || !image || size < kFxpHeaderSize)
        return false;
    if (!IsChunkMagic(image) || ReadBigEndian32(image + 12) != 1 || ReadBigEndian32(image + 16) != effect->uniqueID)
        return false;
    int32_t fxMagic = ReadBigEndian32(image + 8);
    if (fxMagic == chunkPresetMagic) {
        if (!SetChunkFromImage(*this, image, size, kFxpChunkHeaderSize, 1))
            return false;
    } else if (fxMagic == fMagic) {
        int32_t n = ReadBigEndian32(image + 24);
        // Whole floats present after the header. For a 96-byte image that is (96 - 56) / 4 = 10,
        // so a header claiming 12 parameters still sets 10 at most.
        size_t inImage = (size - kFxpHeaderSize) / 4;
        for (int32_t i = 0; i < n && i < effect->numParams && (size_t)i < inImage; ++i)
            SetParameterChecked(i, GetFloat(image + kFxpHeaderSize + 4 * (size_t)i));
    } else {
        return false;
    }
    char name[kVstHostStringBuffer];
    NameFromImage(image + kFxpNameOffset, name);
    // Sent after the values or the chunk, so the name from the header is the one that stays.
    Dispatch(effSetProgramName, 0, 0, name, 0.0f);
    if (EditorOpen())
        Dispatch(effEditIdle, 0, 0, nullptr, 0.0f);
    RefreshProgramName();
    return true;
}

// Builds the whole bank in memory: either one chunk for all programs, or a header followed by a
// record for each program.
bool CPlugin::WriteFxb(std::vector<uint8_t>& out)
{
    out.clear();
    if (!effect)
        return false;
    if (HasChunks(effect)) {
        void* chunk = nullptr;
        VstIntPtr size = Dispatch(effGetChunk, 0, 0, &chunk, 0.0f);
        // As in BuildFxp, a chunk that cannot be used leaves a bank of just its header, with size
        // 0.
        if (!chunk || size <= 0 || size > INT32_MAX - (VstIntPtr)kFxbChunkHeaderSize)
            size = 0;
        out.assign(kFxbChunkHeaderSize, 0);
        Put32(out, 0, cMagic);
        Put32(out, 8, chunkBankMagic);
        Put32(out, 12, 1);
        Put32(out, 16, effect->uniqueID);
        Put32(out, 20, effect->version);
        Put32(out, 24, effect->numPrograms);
        Put32(out, 156, (int32_t)size);
        if (size > 0)
            out.insert(out.end(), static_cast<const uint8_t*>(chunk), static_cast<const uint8_t*>(chunk) + size);
        return true;
    }
    int numPrograms = BoundedCount(effect->numPrograms);
    int numParams = BoundedCount(effect->numParams);
    out.assign(kFxbHeaderSize, 0);
    Put32(out, 0, cMagic);
    Put32(out, 8, bankMagic);
    Put32(out, 12, 1);
    Put32(out, 16, effect->uniqueID);
    Put32(out, 20, effect->version);
    Put32(out, 24, numPrograms);
    // Reading every program means switching the plug-in through them: no block may play that.
    CRenderHoldOff hold(GetAudio());
    // Remembered because the loop leaves the last program selected; it is selected again
    // afterwards.
    VstIntPtr current = Dispatch(effGetProgram, 0, 0, nullptr, 0.0f);
    for (int i = 0; i < numPrograms; ++i) {
        Dispatch(effSetProgram, 0, i, nullptr, 0.0f);
        // The record reads the name and values of whichever program is selected, so the switch
        // must come before it.
        AppendProgramRecord(this, out, numParams);
    }
    Dispatch(effSetProgram, 0, current, nullptr, 0.0f);
    return true;
}

bool CPlugin::WriteFxb(FILE* stream)
{
    std::vector<uint8_t> bank;
    if (!stream || !WriteFxb(bank))
        return false;
    return bank.empty() || std::fwrite(bank.data(), 1, bank.size(), stream) == bank.size();
}

// Applies a bank image. A wrong header, version or plug-in ID is shown to the user; the later
// refusals just return false.
bool CPlugin::ApplyFxb(const uint8_t* image, size_t size)
{
    if (!effect)
        return false;
    if (!image || size < kFxbHeaderSize || !IsChunkMagic(image) || ReadBigEndian32(image + 12) != 1 ||
        ReadBigEndian32(image + 16) != effect->uniqueID) {
        GetHostShell()->ShowMessage(kNoCompatibleFile, kKovaCaption);
        return false;
    }
    int32_t fxMagic = ReadBigEndian32(image + 8);
    if (fxMagic == chunkBankMagic) {
        if (!SetChunkFromImage(*this, image, size, kFxbChunkHeaderSize, 0))
            return false;
        if (EditorOpen())
            Dispatch(effEditIdle, 0, 0, nullptr, 0.0f);
        return true;
    }
    if (fxMagic != bankMagic)
        return false;
    int32_t bankPrograms = ReadBigEndian32(image + 24);
    // The record size comes from the first record; a negative count is refused.
    int64_t firstParams = 0;
    // An image too short for one record leaves firstParams at 0, and the loop then stops at its
    // first size check.
    if (size >= kFxbHeaderSize + kFxpHeaderSize) {
        firstParams = ReadBigEndian32(image + kFxbHeaderSize + 24);
        if (firstParams < 0)
            return false;
    }
    // Worked out in 64 bits, as four times a large 32-bit count would overflow an int. Ten
    // parameters give 56 + 40 = 96 bytes.
    int64_t recordSize = (int64_t)kFxpHeaderSize + 4 * firstParams;
    VstIntPtr current = Dispatch(effGetProgram, 0, 0, nullptr, 0.0f);
    for (int32_t i = 0; i < bankPrograms && i < effect->numPrograms; ++i) {
        // Records are taken to be equally long: with 96 bytes each, program 2 starts 192 bytes
        // after the bank header.
        int64_t at = (int64_t)kFxbHeaderSize + (int64_t)i * recordSize;
        // A bank that is cut short keeps the programs whose records are complete, and the call
        // still returns true.
        if (at + recordSize > (int64_t)size)
            break;
        const uint8_t* record = image + at;
        Dispatch(effSetProgram, 0, i, nullptr, 0.0f);
        char name[kVstHostStringBuffer];
        NameFromImage(record + kFxpNameOffset, name);
        // Name and values go to the selected program, so both must follow the switch to program i.
        Dispatch(effSetProgramName, 0, 0, name, 0.0f);
        int64_t n = ReadBigEndian32(record + 24);
        // The record's own count is limited by firstParams as well, which keeps the reads inside
        // this record.
        for (int64_t j = 0; j < n && j < firstParams && j < effect->numParams; ++j)
            SetParameterChecked((VstInt32)j, GetFloat(record + kFxpHeaderSize + 4 * j));
    }
    Dispatch(effSetProgram, 0, current, nullptr, 0.0f);
    if (EditorOpen())
        Dispatch(effEditIdle, 0, 0, nullptr, 0.0f);
    return true;
}

// Reads count bytes from the current position and applies them as a bank. The stream is moved to
// its end and back to measure what is left.
bool CPlugin::ReadFxb(FILE* stream, long long count)
{
    if (!stream || count < 0)
        return false;
    // Only the bytes really there: the count must not reach past the end of the stream.
    long at = std::ftell(stream);
    if (at < 0 || std::fseek(stream, 0, SEEK_END) != 0)
        return false;
    long end = std::ftell(stream);
    if (end < at || std::fseek(stream, at, SEEK_SET) != 0)
        return false;
    // Tested before the buffer is allocated, so a huge count in a damaged file costs no memory.
    if (count > (long long)(end - at))
        return false;
    std::vector<uint8_t> bank((size_t)count);
    if (count > 0 && std::fread(bank.data(), 1, (size_t)count, stream) != (size_t)count)
        return false;
    return ApplyFxb(bank.data(), bank.size());
}

bool CPlugin::LoadFxpFile(const char* path)
{
    std::vector<uint8_t> image;
    if (!effect || !ReadWholeFile(path, image))
        return false;
    if (!ReadFxp(image.data(), image.size()))
        return false;
    // Remembered only after success, since SaveFxp writes to this path without asking.
    CopyText(fxpPath, path);
    return true;
}

bool CPlugin::SaveFxpFile(const char* path)
{
    std::vector<uint8_t> header, data;
    if (!effect || !BuildFxp(header, data))
        return false;
    if (!WriteFileSafely(path, header, data))
        return false;
    CopyText(fxpPath, path);
    return true;
}

bool CPlugin::LoadFxbFile(const char* path)
{
    std::vector<uint8_t> image;
    if (!effect || !ReadWholeFile(path, image))
        return false;
    bool ok = ApplyFxb(image.data(), image.size());
    if (ok)
        CopyText(fxbPath, path);
    // ApplyFxb does not update programName, unlike ReadFxp, so it is done here, after a refused
    // bank too.
    RefreshProgramName();
    return ok;
}

bool CPlugin::SaveFxbFile(const char* path)
{
    std::vector<uint8_t> bank;
    if (!effect || !WriteFxb(bank))
        return false;
    if (!WriteFileSafely(path, bank, {}))
        return false;
    CopyText(fxbPath, path);
    return true;
}

void CPlugin::SaveFxp()
{
    if (!fxpPath[0])
        SaveFxpDialog();
    else
        SaveFxpFile(fxpPath);
}

// Writes a size line, the bank bytes and an index line. The bank's length is known only after
// writing, so the size line first goes out with 0 and is then overwritten; this needs a stream
// that can seek.
void CPlugin::WritePresetBlock(FILE* stream)
{
    if (!stream)
        return;
    char line[64];
    long p0 = std::ftell(stream);
    int n = FormatPresetSizeLine(line, sizeof line, 0);
    std::fwrite(line, 1, (size_t)n, stream);
    long p1 = std::ftell(stream);
    WriteFxb(stream);
    long p2 = std::ftell(stream);
    // If a position could not be read, the size line keeps its 0.
    if (p0 >= 0 && p1 >= 0 && p2 >= p1) {
        std::fseek(stream, p0, SEEK_SET);
        // With the bank from 1000 to 1540 the line receives 540.
        n = FormatPresetSizeLine(line, sizeof line, (int)(p2 - p1));
        std::fwrite(line, 1, (size_t)n, stream);
        // Back to the end of the bank, or the index line would overwrite its start.
        std::fseek(stream, p2, SEEK_SET);
    }
    int program = (int)Dispatch(effGetProgram, 0, 0, nullptr, 0.0f);
    n = FormatText(line, sizeof line, "\r\n%s;%i;\r\n", "PRESET_INDEX", program);
    std::fwrite(line, 1, (size_t)n, stream);
}

// Reads lines up to the PRESET;END line, the end of the stream or a read error, and ignores
// unknown keys. The bank bytes begin right after the size line, so ReadFxb continues from the same
// stream position.
void CPlugin::ReadPresetBlock(FILE* stream)
{
    if (!stream || !effect)
        return;
    std::string line;
    std::vector<std::string> fields;
    for (;;) {
        if (!ReadRecordLine(stream, line, (size_t)-1))
            return;
        SplitLine(line, fields);
        if (fields.size() >= 2) {
            const std::string& key = fields[0];
            if (key == "PRESET" && fields[1] == "END")
                return;
            if (key == "PRESET_INDEX") {
                int n = std::atoi(fields[1].c_str());
                // An index the plug-in does not have is ignored, and the current program stays.
                // The index line is written after the bank, so this selection acts on the loaded
                // programs.
                if (n >= 0 && n < effect->numPrograms) {
                    Dispatch(effBeginSetProgram, 0, 0, nullptr, 0.0f);
                    Dispatch(effSetProgram, 0, n, nullptr, 0.0f);
                    Dispatch(effEndSetProgram, 0, 0, nullptr, 0.0f);
                    RefreshProgramName();
                }
            } else if (key == "PRESET_SIZE") {
                // A refused count reads nothing: the lines that follow are skipped up to the end line.
                ReadFxb(stream, std::atoll(fields[1].c_str()));
                // Checked again after the bank, because a later index line reads
                // effect->numPrograms.
                if (!effect)
                    return;
            }
        }
        if (std::ferror(stream))
            return;
    }
}
