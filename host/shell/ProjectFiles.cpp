/*
 * Loads, saves and recognises song files, passing the format itself to installed handlers or,
 * where one is null, to a small text format. Loading and recognising open the file here and close
 * it again whatever the reader answers. Saving goes through WriteProgram inside
 * WriteFileReplacing, so the target changes only after the writer has succeeded. The handlers and
 * the last loaded path are globals without a lock.
 */
#include "host/shell/ProjectFiles.h"

#include "common/SafeFile.h"
#include "host/engine/Audio.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>


namespace {
ProjectFileHandlers g_handlers;
std::string g_lastLoaded;
} // namespace

void SetProjectFileHandlers(const ProjectFileHandlers& handlers)
{
    g_handlers = handlers;
}

const ProjectFileHandlers& GetProjectFileHandlers()
{
    return g_handlers;
}

// Refers to the live string, so its content changes with the next successful load; copy it to keep
// it.
const std::string& LastLoadedProgramFile()
{
    return g_lastLoaded;
}

bool WriteFileReplacing(const std::string& path, const std::function<bool(std::FILE*)>& writer)
{
    return WriteFileThroughTemporary(path.c_str(), writer);
}

bool CopyFileReplacing(const std::string& from, const std::string& to)
{
    std::FILE* in = std::fopen(from.c_str(), "rb");
    if (!in)
        return false;
    // A short write or a read error makes the writer fail, so a partial copy does not replace the
    // target. An empty source is copied as an empty file.
    bool ok = WriteFileReplacing(to, [in](std::FILE* out) {
        std::vector<char> buffer(65536);
        size_t n;
        while ((n = std::fread(buffer.data(), 1, buffer.size(), in)) > 0)
            if (std::fwrite(buffer.data(), 1, n, out) != n)
                return false;
        return std::ferror(in) == 0;
    });
    std::fclose(in);
    return ok;
}

bool WriteSongStandIn(std::FILE* file, const CAudio& audio)
{
    // Three decimals are kept, so a tempo change too small to alter them writes the same song.
    return std::fprintf(file, "KovaStudio song\nTempo=%.3f\nBeatsPerBar=%d\nStepsPerBeat=%d\n", (double)audio.tempo,
                        (int)audio.beatsPerBar, (int)audio.stepsPerBeat) > 0;
}

bool ReadSongStandIn(std::FILE* file, CAudio& audio)
{
    char line[256];
    if (!std::fgets(line, sizeof(line), file) || std::strncmp(line, "KovaStudio song", 15) != 0)
        return false;
    // Limits a count to 1..64: "0" and text without a number give 1, "200" gives 64.
    auto count = [](const char* text) {
        long n = std::strtol(text, nullptr, 10);
        return (int32_t)(n < 1 ? 1 : (n > 64 ? 64 : n));
    };
    // Lines with other keys are skipped, and a key that is absent leaves the song's present value.
    while (std::fgets(line, sizeof(line), file)) {
        if (std::strncmp(line, "Tempo=", 6) == 0) {
            double tempo = std::strtod(line + 6, nullptr);
            // Limited to a million either way before the cast, because a finite double such as
            // 1e300 does not fit a float. ClampTempo then applies the real range.
            if (std::isfinite(tempo))
                audio.tempo = ClampTempo((float)(tempo > 1e6 ? 1e6 : (tempo < -1e6 ? -1e6 : tempo)));
        } else if (std::strncmp(line, "BeatsPerBar=", 12) == 0) {
            audio.beatsPerBar = count(line + 12);
        } else if (std::strncmp(line, "StepsPerBeat=", 13) == 0) {
            audio.stepsPerBeat = count(line + 13);
        }
    }
    return true;
}

bool LoadProgramFile(const char* path)
{
    if (!path || !*path)
        return false;
    std::FILE* f = std::fopen(path, "rb");
    if (!f)
        return false;
    bool ok;
    if (g_handlers.read) {
        ok = g_handlers.read(f, path);
    } else {
        CAudio* audio = GetAudio();
        // Lives to the end of this block, so it spans the whole read into the song.
        CRenderHoldOff hold(audio);
        ok = audio && ReadSongStandIn(f, *audio);
    }
    std::fclose(f);
    // Set on success only; a failed load leaves the earlier path in place.
    if (ok)
        g_lastLoaded = path;
    return ok;
}

bool IsProgramFile(const char* path)
{
    std::FILE* f = path && *path ? std::fopen(path, "rb") : nullptr;
    if (!f)
        return false;
    bool ok;
    if (g_handlers.recognise) {
        ok = g_handlers.recognise(f);
    } else {
        char line[32] = "";
        ok = std::fgets(line, sizeof(line), f) && std::strncmp(line, "KovaStudio song", 15) == 0;
    }
    std::fclose(f);
    return ok;
}

bool SaveProgramFile(const char* path)
{
    // Has to come before the call below, which builds a std::string from path and must not be
    // given null.
    if (!path || !*path)
        return false;
    return WriteFileReplacing(path, WriteProgram);
}

bool WriteProgram(std::FILE* file)
{
    if (g_handlers.write)
        return g_handlers.write(file);
    CAudio* audio = GetAudio();
    return audio && WriteSongStandIn(file, *audio);
}
