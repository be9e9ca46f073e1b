/*
 * Tests localized strings, font creation, the recent-files menu and the folder scan with its menu,
 * using real Windows menus, fonts, registry keys and temporary files. The language choice and the
 * recent list live in the registry, so their fixtures clear those sections around each test. The
 * string tests depend on the string tables linked into the test program. Menu tests read the
 * finished menu back by position and check the command ids as well as the texts.
 */
#include "host/engine/win/Settings.h"
#include "host/engine/win/TextWin.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

// The language switches are read from this section; clearing it brings back the defaults.
class Language : public ::testing::Test {
protected:
    void SetUp() override { DeleteSettingsKey("Settings"); }
    void TearDown() override { DeleteSettingsKey("Settings"); }
};

// The buffer is filled with question marks and the result is cut at the first zero, so a missing
// terminator would show up as trailing marks.
std::string Load(UINT id, size_t size = 600)
{
    std::string buffer(size, '?');
    LoadLocalizedString(buffer.data(), buffer.size(), id);
    return buffer.c_str();
}

} // namespace

// String tables are stored in blocks of 16 ids: 100 to 103 share the block 96..111, 130 lies in
// 128..143, and no block holds 5000. An absent entry and an absent block must both read as empty.
TEST_F(Language, EnglishByDefault)
{
    EXPECT_EQ(Load(100), "Play the song");
    EXPECT_EQ(Load(101), "Don't stop"); // U+2019 becomes an apostrophe
    EXPECT_EQ(Load(103), "Caf\xE9");    // Latin-1 letters keep their code
    EXPECT_EQ(Load(130), "Second block");
    EXPECT_EQ(Load(102), "");           // empty entry of a present block
    EXPECT_EQ(Load(5000), "");          // missing block
    EXPECT_EQ(Load(100, 5), "Play");    // bounded by the buffer
}

// With both languages switched off the text falls back to English.
TEST_F(Language, FrenchWhenEnglishIsOff)
{
    SettingsWriteInt("Settings", "DisplayInfoMessagesEnglish", 0);
    EXPECT_EQ(Load(100), "Jouer le morceau");
    EXPECT_EQ(Load(101), "N'arr\xEAtez pas");
    SettingsWriteInt("Settings", "DisplayInfoMessagesFrench", 0);
    EXPECT_EQ(Load(100), "Play the song");
}

TEST(UiFont, CreatesTheAskedFont)
{
    HFONT font = CreateUiFont("Tahoma", 12, true);
    ASSERT_NE(font, nullptr);
    LOGFONTA lf{};
    GetObjectA(font, sizeof(lf), &lf);
    // A negative height asks for the character height without the internal leading, so 12 arrives
    // as -12. Weight 700 is bold, and 0x22 combines variable pitch with the Swiss family.
    EXPECT_EQ(lf.lfHeight, -12);
    EXPECT_EQ(lf.lfWeight, 700);
    EXPECT_EQ(lf.lfPitchAndFamily, 0x22);
    EXPECT_STREQ(lf.lfFaceName, "Tahoma");
    DeleteObject(font);
}

namespace {

// The menu starts with seven fixed items. The recent files come after them and a separator, so
// they begin at position 8, with command ids counting up from 33000.
class RecentFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        DeleteSettingsKey("TestRecent");
        menu = CreatePopupMenu();
        for (int i = 0; i < 7; ++i)
            AppendMenuA(menu, MF_STRING, 100 + i, "fixed");
    }
    void TearDown() override
    {
        DestroyMenu(menu);
        DeleteSettingsKey("TestRecent");
    }
    // Returns the recent entries from top to bottom and checks each id on the way: position 8 must
    // carry 33000, position 9 must carry 33001.
    std::vector<std::string> MenuTexts()
    {
        std::vector<std::string> texts;
        for (int i = 8; i < GetMenuItemCount(menu); ++i) {
            char text[300];
            GetMenuStringA(menu, i, text, sizeof(text), MF_BYPOSITION);
            EXPECT_EQ(GetMenuItemID(menu, i), (UINT)(33000 + i - 8));
            texts.push_back(text);
        }
        return texts;
    }
    void Add(const char* path) { AddRecentFile(menu, "TestRecent", "Project", 4, 7, 33000, path); }
    HMENU menu{};
};

} // namespace

// Adding a path already listed moves it instead of repeating it. With d and e added the list would
// have five entries, so the oldest, b.prg, falls out.
TEST_F(RecentFiles, NewestFirstWithoutDuplicates)
{
    Add("a.prg");
    Add("b.prg");
    Add("c.prg");
    EXPECT_EQ(MenuTexts(), (std::vector<std::string>{"c.prg", "b.prg", "a.prg"}));
    Add("a.prg"); // third moves to the top
    EXPECT_EQ(MenuTexts(), (std::vector<std::string>{"a.prg", "c.prg", "b.prg"}));
    Add("d.prg");
    Add("e.prg"); // at most four
    EXPECT_EQ(MenuTexts(), (std::vector<std::string>{"e.prg", "d.prg", "a.prg", "c.prg"}));
    EXPECT_EQ(GetMenuItemCount(menu), 7 + 1 + 4);
    EXPECT_EQ(ReadRecentFileList("TestRecent", "Project", 4),
              (std::vector<std::string>{"e.prg", "d.prg", "a.prg", "c.prg"}));
}

// Slot 1 is missing and slot 4 repeats slot 2. Building the menu closes the gap, drops the repeat
// and writes the result back, so x.prg moves to slot 1 and slot 3 reads empty.
TEST_F(RecentFiles, StoredListIsCompactedAtStart)
{
    SettingsWriteString("TestRecent", "Project2", "x.prg");
    SettingsWriteString("TestRecent", "Project4", "x.prg");
    SettingsWriteString("TestRecent", "Project3", "y.prg");
    BuildRecentFilesMenu(menu, "TestRecent", "Project", 4, 7, 33000);
    EXPECT_EQ(MenuTexts(), (std::vector<std::string>{"x.prg", "y.prg"}));
    char value[260];
    SettingsReadString("TestRecent", "Project1", value);
    EXPECT_STREQ(value, "x.prg");
    SettingsReadString("TestRecent", "Project3", value);
    EXPECT_STREQ(value, "");
}

TEST(FolderTree, ScansAndBuildsMenus)
{
    namespace fs = std::filesystem;
    fs::path root = fs::temp_directory_path() / "kova-scan";
    fs::remove_all(root);
    fs::create_directories(root / "Drums" / "Deep");
    std::ofstream(root / "a.dll") << "x";
    std::ofstream(root / "b.DLL") << "x";
    std::ofstream(root / "noext") << "x";
    std::ofstream(root / "Drums" / "kit.dll") << "x";
    std::ofstream(root / "Drums" / "Deep" / "deep.dll") << "x";

    // The current directory is put back after the scan; Windows will not remove a folder that is a
    // process's current directory, which would defeat the cleanup.
    char saved[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, saved);
    char path[260];
    snprintf(path, sizeof(path), "%s", root.string().c_str());
    CFolderNode tree("root", path);
    ScanFolderTree(&tree, path, "dll");
    SetCurrentDirectoryA(saved);

    // Only a.dll matches: the extension is compared with case, so b.DLL is left out, as is the
    // file without one.
    ASSERT_EQ(tree.files.size(), 1u);
    // No separator is added here, so the check relies on the scan leaving path with a trailing
    // backslash.
    EXPECT_EQ(tree.files[0], std::string(path) + "a.dll");
    ASSERT_EQ(tree.subfolders.size(), 1u);
    EXPECT_STREQ(tree.subfolders[0]->name, "Drums");
    EXPECT_EQ(tree.subfolders[0]->files.size(), 1u);
    ASSERT_EQ(tree.subfolders[0]->subfolders.size(), 1u);
    EXPECT_EQ(tree.subfolders[0]->subfolders[0]->files.size(), 1u);

    HMENU menu = CreatePopupMenu();
    std::vector<std::string> flat;
    // Subfolders are numbered before the folder's own files, and the first id is the base plus
    // one. So a.dll, the third file, gets 2003 and sits at flat[2].
    BuildFolderMenu(menu, &tree, flat, 2000);
    ASSERT_EQ(flat.size(), 3u);
    EXPECT_EQ(GetMenuItemCount(menu), 2); // the Drums popup, then a
    EXPECT_EQ(GetMenuItemID(menu, 1), 2003u);
    char text[64];
    GetMenuStringA(menu, 1, text, sizeof(text), MF_BYPOSITION);
    EXPECT_STREQ(text, "a");
    EXPECT_EQ(flat[2003 - 2000 - 1], std::string(path) + "a.dll");
    DestroyMenu(menu);

    // A folder that does not exist leaves the node empty, here also without an extension filter.
    CFolderNode missing("x", "");
    char nowhere[260] = "C:\\no\\such\\folder";
    ScanFolderTree(&missing, nowhere, nullptr);
    EXPECT_TRUE(missing.files.empty());
    fs::remove_all(root);
}
