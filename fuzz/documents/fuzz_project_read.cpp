// The project reader on any bytes, with fake plug-ins: no crash, and no library opened outside
// the allowed folders (the trust question is answered No).
#include "DocumentFuzz.h"

#include "host/engine/Globals.h"
#include "host/model/PluginTrust.h"
#include "host/model/Project.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

namespace {

void* CheckedOpen(const char* path)
{
    // Windows folders compare without case, and either slash separates.
    std::string folded(path);
    for (char& c : folded)
        if (c == '/')
            c = '\\';
    const char* p = folded.c_str();
    bool allowed = strncasecmp(p, "C:\\fake\\", 8) == 0 || strncasecmp(p, "C:\\kova\\", 8) == 0;
    if (!allowed)
        std::abort();
    return docfix::FakeLibraries::Open(path);
}

bool AnswerNo(const char*)
{
    return false;
}

struct ProjectWorld {
    PluginLibraryLoader loader{};
    ProjectWorld()
    {
        docfuzz::World& w = docfuzz::TheWorld();
        w.audio.CreateMasterParams();
        loader = {CheckedOpen, w.libs.loader.symbol, w.libs.loader.close};
        SetPluginLibraryLoader(&loader);
        SetPluginQuestion(AnswerNo);
        CopyText(GetAppDir(), 260, "C:\\kova\\");
        CopyText(GetPluginInstrumentsDir(), 260, "C:\\kova\\PluginInstruments\\");
        CopyText(GetPluginEffectsDir(), 260, "C:\\kova\\PluginEffects\\");
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static ProjectWorld* world = new ProjectWorld;
    (void)world;
    FILE* in = docfuzz::Open(data, size);
    if (!in)
        return 0;
    ReadProject(in);
    std::fclose(in);
    docfuzz::CheckParamOrder(GetAudio()->masterParams);
    for (const CInstrument* s : GetAudio()->instruments)
        for (const CPattern* p : s->patterns)
            docfuzz::CheckNoteOrder(p);
    // Whatever was read, kept blocks included, writes out again.
    if (FILE* out = std::tmpfile()) {
        WriteProject(out);
        std::fclose(out);
    }
    GetProjectHost()->ClearSong(true);
    docfuzz::TheWorld().libs.fakes.clear();
    docfuzz::TheWorld().ForgetShellLogs();
    FreeAllRetired();
    return 0;
}
