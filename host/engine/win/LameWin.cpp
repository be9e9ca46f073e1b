// The recorder's Windows side: the WAV file through the multimedia file functions, the MP3 byte
// stream, and LAME's encoder library bound by its full path.
#include <windows.h>
#include <mmsystem.h>

#include <cstdio>

#include <cstddef>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wattributes"
#include <BladeMP3EncDLL.h>
#pragma GCC diagnostic pop

#include "common/BoundedText.h"
#include "common/SafeFile.h"
#include "host/engine/Lame.h"

// The configuration bytes BuildLameConfig fills are those of LAME's BE_CONFIG as this compiler
// lays it out, which is how the library itself was built.
static_assert(offsetof(BE_CONFIG, dwConfig) == 0, "BE_CONFIG layout");
static_assert(offsetof(BE_CONFIG, format.mp3.dwSampleRate) == kLameRateOffset, "BE_CONFIG layout");
static_assert(offsetof(BE_CONFIG, format.mp3.byMode) == kLameModeOffset, "BE_CONFIG layout");
static_assert(offsetof(BE_CONFIG, format.mp3.wBitrate) == kLameBitrateOffset, "BE_CONFIG layout");
// The buffer may be larger than the structure but never smaller, or the fields at its end would
// lie outside it.
static_assert(sizeof(BE_CONFIG) <= kLameConfigSize, "BE_CONFIG size");

namespace {

// A file written under its temporary name; the recorder moves it over the target when complete.
class CTempRecordFile : public IRecordFile {
public:
    // Finish works on an open handle, so the IsOpen test comes first. A second call returns false,
    // because Finish leaves the file closed.
    bool Complete() override { return IsOpen() && Finish(); }
    void Discard() override
    {
        // Closed before the delete, because Windows does not remove a file this process still
        // holds open this way.
        if (IsOpen())
            Abandon();
        // Runs for a closed file too, so a recording whose Finish failed can still be removed.
        DeleteFileA(tempPath);
    }
    const char* TempPath() const override { return tempPath; }
    const char* TargetPath() const override { return targetPath; }

protected:
    bool Name(const char* path)
    {
        CopyText(targetPath, path);
        // Both Open methods stop on false, before any file is created.
        return RecordTempPath(path, tempPath, sizeof tempPath);
    }
    virtual bool IsOpen() const = 0;
    // Completes and closes the file; false when any of it failed.
    virtual bool Finish() = 0;
    // Closes the file without completing it.
    virtual void Abandon() = 0;

    char targetPath[260] = {};
    // Six bytes longer than targetPath, so a path of 259 characters still has room for six more
    // and the terminator.
    char tempPath[266] = {};
};

class CWaveRecordFile : public CTempRecordFile {
public:
    // Each derived class discards in its own destructor: Discard calls the virtual IsOpen and
    // Abandon, which are pure by the time the base destructor runs. After Complete the handle is
    // null, so the finished temporary file stays for the recorder to move.
    ~CWaveRecordFile() override
    {
        if (file)
            Discard();
    }
    // Writes the RIFF header and the format chunk, then leaves the data chunk open so that Write
    // simply appends samples. A failure after mmioOpenA leaves the handle set; the factory's
    // delete then closes and removes the partial file.
    bool Open(const char* path, int32_t rate)
    {
        if (!Name(path))
            return false;
        file = mmioOpenA(tempPath, nullptr, MMIO_CREATE | MMIO_WRITE);
        if (!file)
            return false;
        mmioSeek(file, 0, SEEK_SET);
        riffChunk = MMCKINFO();
        riffChunk.fccType = mmioFOURCC('W', 'A', 'V', 'E');
        if (mmioCreateChunk(file, &riffChunk, MMIO_CREATERIFF) != MMSYSERR_NOERROR)
            return false;
        dataChunk = MMCKINFO();
        dataChunk.ckid = mmioFOURCC('f', 'm', 't', ' ');
        // The 16 bytes of a PCM format plus the two of cbSize; the write below must supply exactly
        // this many.
        dataChunk.cksize = 18;
        if (mmioCreateChunk(file, &dataChunk, 0) != MMSYSERR_NOERROR)
            return false;
        WAVEFORMATEX format = {};
        format.wFormatTag = WAVE_FORMAT_PCM;
        format.nChannels = 2;
        format.nSamplesPerSec = (DWORD)rate;
        // Two channels of two bytes make a 4-byte frame, so 44100 Hz gives 176400 bytes a second.
        format.nAvgBytesPerSec = (DWORD)rate * 4;
        format.nBlockAlign = 4;
        format.wBitsPerSample = 16;
        format.cbSize = 0;
        if (mmioWrite(file, reinterpret_cast<const char*>(&format), 18) != 18)
            return false;
        // Leaves the format chunk before the next one is created; otherwise the data chunk would
        // be nested inside it.
        if (mmioAscend(file, &dataChunk, 0) != MMSYSERR_NOERROR)
            return false;
        dataChunk = MMCKINFO();
        dataChunk.ckid = mmioFOURCC('d', 'a', 't', 'a');
        // The length is not known yet; the mmioAscend in Finish puts the real one into the header.
        dataChunk.cksize = 0;
        return mmioCreateChunk(file, &dataChunk, 0) == MMSYSERR_NOERROR;
    }
    bool Write(const void* data, uint32_t bytes) override
    {
        if (!file)
            return false;
        // The result is the count written, or -1 on error. If 1026 of 4096 bytes were written,
        // 1026 % 4 is 2, so the position goes back to 1024; the call still reports failure.
        LONG n = mmioWrite(file, static_cast<const char*>(data), (LONG)bytes);
        if (n == (LONG)bytes)
            return true;
        // A write the disk took only in part (full): the data chunk ends at the last whole frame.
        if (n > 0 && n % 4)
            mmioSeek(file, -(n % 4), SEEK_CUR);
        return false;
    }
    bool IsOpen() const override { return file != nullptr; }
    bool Finish() override
    {
        // Inner chunk first, then the RIFF chunk around it: each ascend corrects that chunk's size
        // in the header, and the outer size includes the inner one.
        bool ok = mmioAscend(file, &dataChunk, 0) == MMSYSERR_NOERROR;
        ok = ok && mmioAscend(file, &riffChunk, 0) == MMSYSERR_NOERROR;
        ok = ok && mmioFlush(file, 0) == MMSYSERR_NOERROR;
        // The close stands left of the && so that it runs even after an earlier step failed; the
        // handle is never kept.
        ok = mmioClose(file, 0) == MMSYSERR_NOERROR && ok;
        file = nullptr;
        return ok;
    }
    void Abandon() override
    {
        mmioClose(file, 0);
        file = nullptr;
    }

    HMMIO file = nullptr;
    // Both chunk records live from Open to Finish, because mmioAscend needs the offsets and flags
    // mmioCreateChunk stored in them.
    MMCKINFO riffChunk = {};
    MMCKINFO dataChunk = {};
};

class CRawRecordFile : public CTempRecordFile {
public:
    ~CRawRecordFile() override
    {
        if (file)
            Discard();
    }
    bool Open(const char* path)
    {
        if (!Name(path))
            return false;
        file = std::fopen(tempPath, "wb");
        return file != nullptr;
    }
    bool Write(const void* data, uint32_t bytes) override
    {
        // A short write returns false and leaves its bytes in the file; this stream has no frame
        // size to cut back to.
        return file && std::fwrite(data, 1, bytes, file) == bytes;
    }
    bool IsOpen() const override { return file != nullptr; }
    bool Finish() override
    {
        // The flush is checked separately because buffered bytes may meet a full disk only here.
        // The close below runs whatever the flush returned.
        bool ok = std::fflush(file) == 0;
        ok = std::fclose(file) == 0 && ok;
        file = nullptr;
        return ok;
    }
    void Abandon() override
    {
        std::fclose(file);
        file = nullptr;
    }

    FILE* file = nullptr;
};

// A missing export leaves its entry null. LoadLameLibrary returns the module all the same, so its
// caller has to check the entries it needs.
template <typename T>
void Bind(HMODULE m, const char* name, T& out)
{
    out = reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(m, name)));
}

} // namespace

// The caller owns the result and deletes it. Null means the file could not be set up, and nothing
// is left open.
IRecordFile* CreateWaveRecordFile(const char* path, int32_t sampleRate)
{
    auto* f = new CWaveRecordFile;
    if (!f->Open(path, sampleRate)) {
        delete f;
        return nullptr;
    }
    return f;
}

IRecordFile* CreateRawRecordFile(const char* path)
{
    auto* f = new CRawRecordFile;
    if (!f->Open(path)) {
        delete f;
        return nullptr;
    }
    return f;
}

void* LoadLameLibrary(const char* path, LameEncoderApi* api)
{
    *api = LameEncoderApi();
    // A full path only: the search path is never used.
    HMODULE m = LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    // The table was reset first, so after a failed load no entry of an earlier library remains in
    // it.
    if (!m)
        return nullptr;
    Bind(m, "beInitStream", api->beInitStream);
    Bind(m, "beEncodeChunk", api->beEncodeChunk);
    Bind(m, "beDeinitStream", api->beDeinitStream);
    Bind(m, "beCloseStream", api->beCloseStream);
    Bind(m, "beVersion", api->beVersion);
    Bind(m, "beWriteVBRHeader", api->beWriteVBRHeader);
    return m;
}
