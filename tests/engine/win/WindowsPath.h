// Build paths as the wine tests' programs name them.
#pragma once

#include <string>

namespace winetest {

// A build path as Windows names it: "/a/b" becomes "Z:\a\b", "Z:/a/b" becomes "Z:\a\b".
inline std::string WindowsPath(const char* path)
{
    std::string out = path[0] == '/' ? std::string("Z:") + path : std::string(path);
    for (char& c : out)
        if (c == '/')
            c = '\\';
    return out;
}

} // namespace winetest
