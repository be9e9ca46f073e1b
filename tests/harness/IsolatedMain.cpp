// The main of every test program. Test programs run side by side (and beside other builds on the
// same machine), so each process gets a temporary folder of its own and, under Windows, a
// current-user registry key of its own that stands in for HKEY_CURRENT_USER: no test sees the
// files or settings another one writes or deletes. Processes a test starts find the same folder
// and key through the environment (KOVA_TEST_ROOT names them); the process that made them removes
// them when its tests end.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

constexpr char kRootVariable[] = "KOVA_TEST_ROOT";

std::string ProgramName(const char* argv0)
{
    std::string name = std::filesystem::path(argv0 ? argv0 : "test").stem().string();
    return name.empty() ? "test" : name;
}

#ifdef _WIN32

std::string Env(const char* name)
{
    char value[1024];
    DWORD n = GetEnvironmentVariableA(name, value, sizeof value);
    return n > 0 && n < sizeof value ? std::string(value, n) : std::string();
}

// Both the system's environment (child processes, GetTempPath) and the C runtime's copy (getenv).
void SetEnv(const char* name, const std::string& value)
{
    SetEnvironmentVariableA(name, value.c_str());
    _putenv_s(name, value.c_str());
}

class Isolation {
  public:
    explicit Isolation(const char* argv0)
    {
        std::string id = Env(kRootVariable);
        if (id.empty()) {
            char temp[MAX_PATH];
            DWORD n = GetTempPathA(MAX_PATH, temp);
            id = ProgramName(argv0) + "-" + std::to_string(GetCurrentProcessId()) + "-" +
                 std::to_string(GetTickCount());
            folder = std::string(temp, n) + "kova-test-" + id;
            if (!CreateDirectoryA(folder.c_str(), nullptr))
                Fail("the temporary folder " + folder);
            SetEnv("TMP", folder);
            SetEnv("TEMP", folder);
            SetEnv(kRootVariable, id);
            owner = true;
        }
        key = "Software\\KovaTests\\" + id;
        if (RegCreateKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &root, nullptr) !=
                ERROR_SUCCESS ||
            RegOverridePredefKey(HKEY_CURRENT_USER, root) != ERROR_SUCCESS)
            Fail("the registry key HKEY_CURRENT_USER\\" + key);
    }
    ~Isolation()
    {
        RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
        RegCloseKey(root);
        if (!owner)
            return;
        RegDeleteTreeA(HKEY_CURRENT_USER, key.c_str());
        RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\KovaTests"); // only when no other test's key is left
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

  private:
    [[noreturn]] static void Fail(const std::string& what)
    {
        std::fprintf(stderr, "test main: could not make %s\n", what.c_str());
        std::exit(2);
    }
    std::string folder, key;
    HKEY root = nullptr;
    bool owner = false;
};

#else

class Isolation {
  public:
    explicit Isolation(const char* argv0)
    {
        const char* id = std::getenv(kRootVariable);
        if (id && *id)
            return; // started by a test: its folder is already in TMPDIR
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/kova-test-" + ProgramName(argv0) + "-XXXXXX";
        if (!mkdtemp(pattern.data())) {
            std::fprintf(stderr, "test main: could not make a temporary folder %s\n", pattern.c_str());
            std::exit(2);
        }
        folder = pattern;
        setenv("TMPDIR", folder.c_str(), 1);
        setenv(kRootVariable, std::filesystem::path(folder).filename().c_str(), 1);
        owner = getpid();
    }
    ~Isolation()
    {
        if (owner != getpid())
            return; // a forked child leaves the folder to its parent
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

  private:
    std::string folder;
    pid_t owner = 0;
};

#endif

} // namespace

int main(int argc, char** argv)
{
    Isolation isolation(argc > 0 ? argv[0] : nullptr);
    testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
