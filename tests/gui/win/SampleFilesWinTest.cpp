// The sample editors' system services under wine: the folder listing, the settings under the
// plug-in's key, the sample menu's command ranges, and the checked WAV write.
#include "plugins/framework/editor/KovaControls.h"
#include "plugins/framework/editor/KovaFiles.h"
#include "tests/gui/win/TestHost.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>

// External linkage, unlike the helpers below, lets other sources linked into this program call it;
// every argument gives -1.
int32_t TagToParameter(int32_t)
{
    return -1;
}

namespace {

// GetTempPathA ends its result with a backslash, so name is appended directly. A folder that
// already exists is reused with whatever it holds, since the result of CreateDirectoryA is not
// looked at.
std::string TempFolder(const char* name)
{
    char base[MAX_PATH];
    GetTempPathA(MAX_PATH, base);
    std::string folder = std::string(base) + name;
    CreateDirectoryA(folder.c_str(), nullptr);
    return folder;
}

void Touch(const std::string& path)
{
    if (FILE* f = std::fopen(path.c_str(), "wb"))
        std::fclose(f);
}

bool Exists(const std::string& path)
{
    // True for folders as well as files, because only the presence of attributes is asked.
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

TEST(SampleFilesWin, FolderListingExaminesEveryEntry)
{
    const std::string folder = TempFolder("kova-scan");
    // File names ignore case here, so "loop.Wav" opens the existing "loop.WAV" again and the first
    // spelling stays: seven names make six files. "loop.wav.bak" and "notes.txt" must drop out,
    // which leaves four.
    const char* names[] = {"a.wav", "loop.WAV", "loop.aiff", "loop.Wav", "loop.wav.bak", "b.MP3", "notes.txt"};
    for (const char* n : names)
        Touch(folder + "\\" + n);
    CreateDirectoryA((folder + "\\sub.wav").c_str(), nullptr); // a folder is no sample
    std::vector<std::string> listed = ScanSampleFolder(folder.c_str());
    // The listing order belongs to the file system, so it is sorted before comparing. Byte order
    // puts "loop.WAV" before "loop.aiff", as capitals come first.
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{"a.wav", "b.MP3", "loop.WAV", "loop.aiff"}));
    // A folder given with a trailing backslash must list the same four files.
    EXPECT_EQ(ScanSampleFolder((folder + "\\").c_str()).size(), 4u);
    EXPECT_TRUE(ScanSampleFolder((folder + "\\missing").c_str()).empty());
    for (const char* n : names)
        DeleteFileA((folder + "\\" + n).c_str());
    // RemoveDirectoryA takes only empty folders, so the files and the subfolder go before their
    // parent.
    RemoveDirectoryA((folder + "\\sub.wav").c_str());
    RemoveDirectoryA(folder.c_str());
}

TEST(SampleFilesWin, SettingsUnderThePluginsKey)
{
    char value[kKovaDialogPathSize] = "stale";
    // The buffer starts with other text, so the check proves that a missing setting clears it
    // rather than leaving it alone.
    ReadSetting(value, sizeof value, "WaveDir", "KOVA settings test");
    EXPECT_STREQ(value, "");
    WriteSetting("C:\\Samples", "WaveDir", "KOVA settings test");
    ReadSetting(value, sizeof value, "WaveDir", "KOVA settings test");
    EXPECT_STREQ(value, "C:\\Samples");
    HKEY key;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\KOVA settings test\\Settings", 0, KEY_READ, &key),
              ERROR_SUCCESS);
    RegCloseKey(key);
    // RegDeleteKeyA refuses a key that still has subkeys, so Settings goes first. The removal also
    // lets the next run find the setting missing again.
    RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\KOVA settings test\\Settings");
    RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\KOVA settings test");
}

TEST(SampleFilesWin, WebAddressFromTheSharedSetting)
{
    char web[kKovaDialogPathSize] = "stale";
    EXPECT_STREQ(KovaWebAddress(web, sizeof web), kKovaWebAddress);
    WriteSetting("https://example.org/kova", "HomePage", "KOVA");
    EXPECT_STREQ(KovaWebAddress(web, sizeof web), "https://example.org/kova");
    WriteSetting("file:///C:/evil.exe", "HomePage", "KOVA");
    EXPECT_FALSE(KovaOpenWebPage(KovaWebAddress(web, sizeof web))); // only http(s) opens
    // The setting stays in the registry after the test, so this last write must be one that yields
    // the built-in address, which the first check expects on the next run.
    WriteSetting("", "HomePage", "KOVA");
    EXPECT_STREQ(KovaWebAddress(web, sizeof web), kKovaWebAddress);
}

TEST(SampleFilesWin, MenuKeepsFilesBelowItsCommands)
{
    std::vector<std::string> files;
    for (int i = 0; i < 9000; ++i)
        files.push_back("take" + std::to_string(i) + ".wav");
    Answerer().popupAnswer = 0;
    // The answerer is shared by the whole process, so its counter is compared with its value
    // before the call.
    const int before = Answerer().popups;
    EXPECT_EQ(KovaSampleMenu(nullptr, "Save As ...", files, "take3.wav"), 0);
    EXPECT_EQ(Answerer().popups, before + 1);
    // The 9000 files exceed the menu's limit, so the item count shows that the list is cut there.
    EXPECT_EQ(Answerer().lastPopupItems, 4 + kKovaMenuMaxFiles); // two commands, two separators
}

TEST(SampleFilesWin, WaveWriteIsCheckedAndLeavesNoPartialFile)
{
    const std::string folder = TempFolder("kova-write");
    const std::string path = folder + "\\out.wav";
    std::vector<int16_t> data(1000, 1234);
    std::vector<uint8_t> image;
    ASSERT_TRUE(BuildWaveFile(data.data(), 1000, 0.0f, 1.0f, 44100, image));
    ASSERT_TRUE(KovaWriteWaveFile(path.c_str(), image));
    WIN32_FILE_ATTRIBUTE_DATA info{};
    ASSERT_TRUE(GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &info));
    // A short write would show as a smaller size; the low 32 bits are enough for an image of 1000
    // samples.
    EXPECT_EQ(info.nFileSizeLow, image.size());
    EXPECT_FALSE(Exists(path + ".kovatmp"));
    // A file that cannot be created: false, and nothing is left behind.
    const std::string missing = folder + "\\no such folder\\out.wav";
    EXPECT_FALSE(KovaWriteWaveFile(missing.c_str(), image));
    EXPECT_FALSE(Exists(missing));
    EXPECT_FALSE(Exists(missing + ".kovatmp"));
    // A target that cannot be replaced (a folder of that name) keeps no temporary file.
    const std::string blocked = folder + "\\blocked.wav";
    CreateDirectoryA(blocked.c_str(), nullptr);
    EXPECT_FALSE(KovaWriteWaveFile(blocked.c_str(), image));
    EXPECT_FALSE(Exists(blocked + ".kovatmp"));
    RemoveDirectoryA(blocked.c_str());
    DeleteFileA(path.c_str());
    RemoveDirectoryA(folder.c_str());
}

} // namespace
