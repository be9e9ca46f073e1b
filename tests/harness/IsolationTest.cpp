// The test main's isolation, seen from outside: a process started as another test program is
// (without KOVA_TEST_ROOT) sees neither our temporary folder nor our settings; one we start
// ourselves shares both.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// Each test starts this same executable again with a filter that selects only
// IsolationChild.Report, then compares what that child saw with its own values. The child writes
// its temporary folder and probe setting as name=value lines to a file whose path it gets through
// the environment. RunChild changes this process's environment before the launch so that the child
// inherits it, and puts it back afterwards.
const char* const kReportVariable = "KOVA_ISOLATION_REPORT";
const char* const kSettingsKey = "Software\\KOVASequencer\\Settings";

void SetEnv(const char* name, const char* value)
{
#ifdef _WIN32
    // Null deletes the variable; _putenv_s takes an empty string for that.
    SetEnvironmentVariableA(name, value);
    _putenv_s(name, value ? value : "");
#else
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
#endif
}

std::string Env(const char* name)
{
#ifdef _WIN32
    char value[1024];
    DWORD n = GetEnvironmentVariableA(name, value, sizeof value);
    // For a value that does not fit, n is the size needed, so it reads as unset.
    return n > 0 && n < sizeof value ? std::string(value, n) : std::string();
#else
    const char* v = std::getenv(name);
    return v ? v : "";
#endif
}

#ifdef _WIN32
std::string ReadProbe()
{
    char value[64] = "";
    // The byte held back stays zero and ends the string even if the stored data has no terminator.
    DWORD size = sizeof value - 1;
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return "";
    if (RegQueryValueExA(key, "IsolationProbe", nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size) !=
        ERROR_SUCCESS)
        value[0] = 0;
    RegCloseKey(key);
    return value;
}

void WriteProbe(const char* text)
{
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(key, "IsolationProbe", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), (DWORD)strlen(text) + 1);
    RegCloseKey(key);
}

int RunSelf(const std::string& filter)
{
    char exe[MAX_PATH];
    GetModuleFileNameA(nullptr, exe, MAX_PATH);
    std::string cmd = std::string("\"") + exe + "\" --gtest_filter=" + filter;
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    // The null environment argument passes on our current variables, including those RunChild has
    // just set.
    if (!CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return -1;
    WaitForSingleObject(pi.hProcess, 60000);
    DWORD code = 1;
    // After a timeout this yields STILL_ACTIVE (259), which is not 0, so RunChild's check fails.
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return (int)code;
}
#else
std::string ReadProbe() { return ""; }
void WriteProbe(const char*) {}
int RunSelf(const std::string& filter)
{
    std::string cmd = "'" + std::filesystem::canonical("/proc/self/exe").string() + "' --gtest_filter=" + filter;
    return std::system(cmd.c_str());
}
#endif

// What a child process saw: its temporary folder and the probe setting.
std::map<std::string, std::string> RunChild(bool shareOurs)
{
    const std::string report = (std::filesystem::temp_directory_path() / "isolation-report.txt").string();
    // Both tests use this path, so an old report could otherwise pass for the new child's.
    std::filesystem::remove(report);
    const std::string root = Env("KOVA_TEST_ROOT");
    EXPECT_FALSE(root.empty()) << "the test main names this process's folder and key";
    // The child then makes its own folder, inside ours because it still inherits our temporary
    // directory.
    if (!shareOurs)
        SetEnv("KOVA_TEST_ROOT", nullptr);
    SetEnv(kReportVariable, report.c_str());
    EXPECT_EQ(RunSelf("IsolationChild.Report"), 0);
    SetEnv(kReportVariable, nullptr);
    SetEnv("KOVA_TEST_ROOT", root.c_str());
    std::map<std::string, std::string> seen;
    std::ifstream in(report);
    for (std::string line; std::getline(in, line);) {
        // Only the first '=' splits, so a path may contain others; "probe=" gives an empty value.
        size_t eq = line.find('=');
        if (eq != std::string::npos)
            seen[line.substr(0, eq)] = line.substr(eq + 1);
    }
    // A skipped test also exits with 0, so the exit code alone does not prove that the child
    // reported.
    EXPECT_FALSE(seen.empty()) << "the child wrote no report";
    return seen;
}

std::string OurTemp() { return std::filesystem::temp_directory_path().lexically_normal().string(); }

} // namespace

TEST(IsolationChild, Report)
{
    const std::string report = Env(kReportVariable);
    if (report.empty())
        GTEST_SKIP() << "runs as a child of the Isolation tests";
    std::ofstream out(report);
    out << "temp=" << OurTemp() << "\n" << "probe=" << ReadProbe() << "\n";
}

TEST(Isolation, AnotherTestProgramSeesNeitherOurFolderNorOurSettings)
{
    EXPECT_NE(OurTemp().find("kova-test-"), std::string::npos) << OurTemp();
    // Written before the launch, so a child that shared our key would report "ours".
    WriteProbe("ours");
    auto seen = RunChild(false);
    EXPECT_NE(seen["temp"], OurTemp());
    EXPECT_NE(seen["temp"].find("kova-test-"), std::string::npos) << seen["temp"];
    EXPECT_EQ(seen["probe"], "");
}

TEST(Isolation, ProcessesWeStartShareOurs)
{
    // Differs from the other test's "ours", so a value left by that test cannot satisfy the check.
    WriteProbe("shared");
    auto seen = RunChild(true);
    EXPECT_EQ(seen["temp"], OurTemp());
#ifdef _WIN32
    // Elsewhere ReadProbe returns an empty string, and only the folder shows the sharing.
    EXPECT_EQ(seen["probe"], "shared");
#endif
}
