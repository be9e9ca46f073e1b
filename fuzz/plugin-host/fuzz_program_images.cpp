// Program images, bank images and the PRESET block, as they come from files. The first byte
// chooses the reader and whether the plug-in keeps its state in chunks.
#include "../../tests/plugin-host/FakeEffect.h"

#include "host/engine/HostShell.h"

#include <cstdio>

namespace {
struct QuietShell : CHostShellDefaults {
    void ShowMessage(const char*, const char*) override {}
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QuietShell shell;
    SetHostShell(&shell);
    if (size < 1)
        return 0;
    int mode = data[0] % 3;
    bool chunks = (data[0] & 0x80) != 0;
    ++data;
    --size;
    FakeEffect f(4, 5, chunks);
    // The images name this plug-in when their fxID is 'Fake'.
    CPlugin p;
    Attach(p, f);
    switch (mode) {
    case 0:
        p.ReadFxp(data, size);
        break;
    case 1:
        p.ApplyFxb(data, size);
        break;
    case 2: {
        FILE* stream = fmemopen(const_cast<uint8_t*>(size ? data : reinterpret_cast<const uint8_t*>("")), size ? size : 1, "rb");
        if (stream) {
            p.ReadPresetBlock(stream);
            std::fclose(stream);
        }
        break;
    }
    }
    Detach(p);
    return 0;
}
