// Without the Windows multimedia functions: the recorder's files through the C library, and no
// encoder library to load.
#if !defined(_WIN32)
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "common/SafeFile.h"
#include "host/engine/Lame.h"

namespace {

void Put32(uint8_t* p, uint32_t v)
{
    // Shifting stores the low byte first, as RIFF needs, whatever the byte order of the machine.
    for (int i = 0; i < 4; ++i)
        p[i] = (uint8_t)(v >> (8 * i));
}

class CStdRecordFile : public IRecordFile {
public:
    CStdRecordFile(FILE* f, const char* target, const char* temp, bool wave) : file(f), isWave(wave)
    {
        std::snprintf(targetPath, sizeof targetPath, "%s", target);
        std::snprintf(tempPath, sizeof tempPath, "%s", temp);
    }
    ~CStdRecordFile() override
    {
        // A file still open here was never completed, so it is removed. After Complete the pointer
        // is null and the finished file is left alone.
        if (file)
            Discard();
    }
    bool Write(const void* data, uint32_t bytes) override
    {
        if (!file)
            return false;
        // Unbuffered: what fwrite counts is on disk.
        size_t n = std::fwrite(data, 1, bytes, file);
        // A short write is counted too, so Complete can size the header by the bytes that are
        // really there.
        dataBytes += n;
        return n == bytes;
    }
    bool Complete() override
    {
        if (!file)
            return false;
        // After a failed write (a full disk) the sizes cover the whole frames that reached it.
        bool ok = std::fflush(file) == 0;
        if (isWave) {
            // Rounds down to whole 4-byte frames: 4099 bytes become 4096, and ftruncate cuts off
            // the stray 3.
            uint64_t data = dataBytes & ~(uint64_t)3;
            struct stat st;
            if (fstat(fileno(file), &st) == 0 && (uint64_t)st.st_size > kWaveHeaderBytes + data &&
                ftruncate(fileno(file), (off_t)(kWaveHeaderBytes + data)) != 0)
                ok = false;
            uint8_t size[4];
            // The RIFF size leaves out its own first 8 bytes: 4096 data bytes give 4134 at offset
            // 4, while the plain 4096 goes to offset 42.
            Put32(size, (uint32_t)(data + kWaveHeaderBytes - 8));
            bool sizes = std::fseek(file, 4, SEEK_SET) == 0 && std::fwrite(size, 1, 4, file) == 4;
            Put32(size, (uint32_t)data);
            sizes = sizes && std::fseek(file, 42, SEEK_SET) == 0 && std::fwrite(size, 1, 4, file) == 4;
            ok = std::fflush(file) == 0 && sizes && ok;
        }
        // fclose stands before the && so that it runs even when an earlier step failed.
        ok = std::fclose(file) == 0 && ok;
        file = nullptr;
        return ok;
    }
    void Discard() override
    {
        if (file)
            std::fclose(file);
        file = nullptr;
        // Also reached after Complete, when there is nothing left to close but the temporary file
        // still has to go.
        std::remove(tempPath);
    }
    const char* TempPath() const override { return tempPath; }
    const char* TargetPath() const override { return targetPath; }

private:
    FILE* file;
    bool isWave;
    uint64_t dataBytes = 0;
    char targetPath[260];
    char tempPath[266];
};

IRecordFile* CreateStdFile(const char* path, int32_t rate, bool wave)
{
    char temp[266];
    if (!RecordTempPath(path, temp, sizeof temp))
        return nullptr;
    FILE* f = std::fopen(temp, "wb");
    if (!f)
        return nullptr;
    std::setvbuf(f, nullptr, _IONBF, 0);
    auto* out = new CStdRecordFile(f, path, temp, wave);
    if (wave) {
        // The size fields at 4 and 42 stay zero until Complete fills them. Bytes per second are
        // the rate times 4, so 44100 gives 176400.
        uint8_t h[kWaveHeaderBytes] = {};
        std::memcpy(h, "RIFF", 4);
        std::memcpy(h + 8, "WAVEfmt ", 8);
        Put32(h + 16, 18);
        h[20] = 1;
        h[22] = 2;
        Put32(h + 24, (uint32_t)rate);
        Put32(h + 28, (uint32_t)rate * 4);
        h[32] = 4;
        h[34] = 16;
        std::memcpy(h + 38, "data", 4);
        if (std::fwrite(h, 1, sizeof h, f) != sizeof h) {
            // The object already owns the handle, so deleting it closes and removes the file.
            delete out;
            return nullptr;
        }
    }
    return out;
}

} // namespace

IRecordFile* CreateWaveRecordFile(const char* path, int32_t sampleRate)
{
    return CreateStdFile(path, sampleRate, true);
}

IRecordFile* CreateRawRecordFile(const char* path)
{
    return CreateStdFile(path, 0, false);
}

void* LoadLameLibrary(const char*, LameEncoderApi* api)
{
    *api = LameEncoderApi();
    // Null makes LoadEncoder fail, so Open answers -2 for an MP3 path unless SetEncoder has
    // supplied a complete table.
    return nullptr;
}
#endif
