/*
 * Runs the settings helpers against the real registry of the current user. The fixture deletes one
 * test section before and after each test, so a test starts with no stored values even if an
 * earlier run was broken off. Values are written by one helper and read back by another, often as
 * a different type or after limiting, which pins down both the stored form and what the reader
 * makes of it.
 */
#include "host/engine/win/Settings.h"

#include <gtest/gtest.h>

#include <string>

namespace {
class Settings : public ::testing::Test {
protected:
    void SetUp() override { DeleteSettingsKey("TestSection"); }
    void TearDown() override { DeleteSettingsKey("TestSection"); }
    // Opens the key with the plain registry call, because a settings helper could itself create
    // what is being looked for.
    static bool KeyExists(const char* section)
    {
        std::string key = std::string("Software\\KOVASequencer\\") + section;
        HKEY h;
        if (RegOpenKeyA(HKEY_CURRENT_USER, key.c_str(), &h) != ERROR_SUCCESS)
            return false;
        RegCloseKey(h);
        return true;
    }
};
} // namespace

// A missing string must overwrite the stale text with an empty one, and neither read may leave the
// section behind.
TEST_F(Settings, ReadersSupplyDefaultsAndCreateNothing)
{
    EXPECT_EQ(SettingsReadInt("TestSection", "BufferSize", 2048), 2048);
    char text[200] = "stale";
    SettingsReadString("TestSection", "Missing", text);
    EXPECT_STREQ(text, "");
    EXPECT_FALSE(KeyExists("TestSection"));
}

TEST_F(Settings, RoundTrips)
{
    SettingsWriteInt("TestSection", "Negative", -5);
    SettingsWriteString("TestSection", "Dir", "C:\\Kova\\");
    EXPECT_EQ(SettingsReadInt("TestSection", "Negative", 0), -5);
    char text[200];
    SettingsReadString("TestSection", "Dir", text);
    EXPECT_STREQ(text, "C:\\Kova\\");
    EXPECT_EQ(DeleteSettingsKey("TestSection"), ERROR_SUCCESS);
    EXPECT_NE(DeleteSettingsKey("TestSection"), ERROR_SUCCESS); // missing: fails quietly
}

// A number takes up to four bytes: "ab" is 61 62 00, which reads as 0x6261. "abcdef" needs seven,
// so the caller's default comes back.
TEST_F(Settings, TextReadAsNumberTakesItsBytesWhenTheyFit)
{
    SettingsWriteString("TestSection", "Short", "ab"); // 3 bytes with the terminator
    SettingsWriteString("TestSection", "Long", "abcdef");
    EXPECT_EQ(SettingsReadInt("TestSection", "Short", 0), 'a' | ('b' << 8));
    EXPECT_EQ(SettingsReadInt("TestSection", "Long", 77), 77);
}

// The ten digits need eleven bytes with the terminator. One byte less gives an empty string, not a
// shortened one.
TEST_F(Settings, TextThatDoesNotFitReadsEmpty)
{
    SettingsWriteString("TestSection", "Name", "0123456789");
    char fits[11], tooSmall[10];
    SettingsReadString("TestSection", "Name", fits);
    SettingsReadString("TestSection", "Name", tooSmall);
    EXPECT_STREQ(fits, "0123456789");
    EXPECT_STREQ(tooSmall, "");
    // Binary data without a terminator is still terminated.
    SettingsWriteInt("TestSection", "Number", 0x00434241);
    char number[8];
    SettingsReadString("TestSection", "Number", number);
    EXPECT_STREQ(number, "ABC");
}

TEST_F(Settings, SharedKeyUnderAnyRoot)
{
    const char* sub = "Software\\KOVA\\TestShared";
    RegSetStringValue(HKEY_CURRENT_USER, sub, "CurrentDir", "C:\\Base");
    char text[260];
    RegGetStringValue(HKEY_CURRENT_USER, sub, "CurrentDir", text, sizeof(text));
    EXPECT_STREQ(text, "C:\\Base");
    RegSetDwordValue(HKEY_CURRENT_USER, sub, "N", 12);
    EXPECT_EQ(RegGetDwordValue(HKEY_CURRENT_USER, sub, "N", 0), 12);
    // This key lies outside the section the fixture clears, so the test removes it itself.
    RegDeleteKeyA(HKEY_CURRENT_USER, sub);
}

TEST_F(Settings, WindowRectanglesAreLimited)
{
    int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    // The default rectangle ends at 440 by 340; on a smaller screen it would be limited and the
    // checks below would not hold.
    ASSERT_GE(sw, 440);
    ASSERT_GE(sh, 340);
    RECT r;
    RestoreWindowPlacement(&r, nullptr, "PianoRoll", "TestSection");
    EXPECT_EQ(r.left, 40);
    EXPECT_EQ(r.top, 40);
    EXPECT_EQ(r.right - r.left, 400);
    EXPECT_EQ(r.bottom - r.top, 300);

    // Saving stores the width of 50 as given; the limits apply on restoring. There the width
    // becomes 100 first, and the left edge then follows from it as 40 - 100 = -60.
    SaveWindowRect(nullptr, "Tool", "TestSection", RECT{-1000, 10, -1000 + 50, 10 + 400});
    EXPECT_EQ(SettingsReadInt("TestSection", "ToolWidth", 0), 50);
    RestoreWindowPlacement(&r, nullptr, "Tool", "TestSection");
    EXPECT_EQ(r.right - r.left, 100);
    EXPECT_EQ(r.left, 40 - 100);

    SettingsWriteInt("TestSection", "ToolLeft", sw + 500);
    RestoreWindowPlacement(&r, nullptr, "Tool", "TestSection");
    EXPECT_EQ(r.left, sw - 40);
}

TEST_F(Settings, PlacementSkipsMinimisedToolWindowsButNotMain)
{
    HWND w = CreateWindowA("STATIC", "t", WS_OVERLAPPEDWINDOW, 100, 120, 300, 200, nullptr, nullptr, nullptr,
                           nullptr);
    ASSERT_NE(w, nullptr);
    ShowWindow(w, SW_SHOWNORMAL);
    SaveWindowPlacement(w, "Tool", "TestSection");
    EXPECT_EQ(SettingsReadInt("TestSection", "ToolLeft", -1), 100);
    EXPECT_EQ(SettingsReadInt("TestSection", "ToolWidth", -1), 300);

    // The window is moved while minimised so that a save which did go through would change the
    // stored left edge of 100.
    ShowWindow(w, SW_MINIMIZE);
    MoveWindow(w, 10, 10, 300, 200, FALSE);
    SaveWindowPlacement(w, "Tool", "TestSection");
    EXPECT_EQ(SettingsReadInt("TestSection", "ToolLeft", -1), 100);

    // For Main a maximised window is saved with the size it has on screen at that moment.
    ShowWindow(w, SW_MAXIMIZE);
    SaveWindowPlacement(w, "Main", "TestSection");
    RECT now;
    GetWindowRect(w, &now);
    EXPECT_EQ(SettingsReadInt("TestSection", "MainWidth", -1), now.right - now.left);
    DestroyWindow(w);
}
