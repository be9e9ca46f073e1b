// Record lines of the text formats, as read from files.
#include "host/engine/TextUtil.h"

#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::string> fields;
    SplitLine(std::string(reinterpret_cast<const char*>(data), size), fields);
    for (const std::string& f : fields) {
        if (f.size() > 512)
            __builtin_trap();
        // A field may hold up to 512 characters, far more than these 64-byte buffers, so long
        // fields put the helpers' output limits to the test.
        char title[64], folder[64];
        GetFileTitleNoExt(f.c_str(), title);
        GetDirectoryPart(f.c_str(), folder);
    }
    return 0;
}
