// The framework's Windows side: the shared base folder from the registry.
#include "plugins/framework/KovaPlatform.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// Sets or deletes the value in the current user's registry, then returns what the framework reads.
// A null value deletes it. With bytes at 0 the length is taken from the text, terminator included;
// otherwise exactly that many bytes are stored, which allows binary or unterminated data.
std::string ReadWith(const char* value, DWORD type = REG_SZ, size_t bytes = 0)
{
    HKEY key = nullptr;
    RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\KOVA\\Settings", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                    nullptr);
    if (value)
        RegSetValueExA(key, "CurrentDir", 0, type, reinterpret_cast<const BYTE*>(value),
                       (DWORD)(bytes ? bytes : strlen(value) + 1));
    else
        RegDeleteValueA(key, "CurrentDir");
    RegCloseKey(key);
    // The buffer is not initialised, so the reader has to terminate it even when there is no
    // value.
    char buf[256];
    KovaPlatformReadBaseFolder(buf, sizeof buf);
    return buf;
}

TEST(FrameworkWin, BaseFolderFromTheRegistry)
{
    EXPECT_EQ(ReadWith("C:\\Kova\\"), "C:\\Kova\\");
    EXPECT_EQ(ReadWith(nullptr), "");
    // Not a text: ignored.
    DWORD number = 7;
    EXPECT_EQ(ReadWith(reinterpret_cast<const char*>(&number), REG_DWORD, sizeof number), "");
    // Unterminated and over-long: cut, terminated.
    std::string longText(400, 'x');
    std::string got = ReadWith(longText.c_str(), REG_SZ, longText.size());
    EXPECT_LE(got.size(), 255u);
    // How much is kept is left open; what is kept must be x's without stray bytes.
    EXPECT_EQ(got, std::string(got.size(), 'x'));
}

} // namespace
