// The host settings as the shell's platform-free code reads and writes them: the registry in
// the Windows builds, a map in tests.
#pragma once

#include <map>
#include <string>

class IShellSettings {
public:
    virtual ~IShellSettings() = default;
    virtual int ReadInt(const char* section, const char* name, int defaultValue) = 0;
    virtual void WriteInt(const char* section, const char* name, int value) = 0;
    // Empty when missing.
    virtual std::string ReadString(const char* section, const char* name) = 0;
    virtual void WriteString(const char* section, const char* name, const std::string& text) = 0;
};

// Settings in memory; every write is also kept in order for the tests.
class CMemorySettings : public IShellSettings {
public:
    int ReadInt(const char* section, const char* name, int defaultValue) override;
    void WriteInt(const char* section, const char* name, int value) override;
    std::string ReadString(const char* section, const char* name) override;
    void WriteString(const char* section, const char* name, const std::string& text) override;
    bool Has(const char* section, const char* name) const;

    std::map<std::string, int> ints;
    std::map<std::string, std::string> texts;
};

// "BackupTime" in minutes, clamped to 0..1440 (0 = autosave off).
int ReadBackupMinutes(IShellSettings& settings);
constexpr int kTicksPerMinute = 1500;
