/*
 * Keeps settings in two maps, one for numbers and one for texts, under a key joined from section
 * and name, and reads the autosave interval through the same interface.
 */
#include "host/shell/ShellSettings.h"

namespace {
std::string Key(const char* section, const char* name)
{
    return std::string(section) + "\\" + name;
}
} // namespace

int CMemorySettings::ReadInt(const char* section, const char* name, int defaultValue)
{
    auto it = ints.find(Key(section, name));
    return it == ints.end() ? defaultValue : it->second;
}

// A later write to the same key replaces the value. Numbers and texts do not see each other, so
// ReadString finds nothing of what was written here.
void CMemorySettings::WriteInt(const char* section, const char* name, int value)
{
    ints[Key(section, name)] = value;
}

std::string CMemorySettings::ReadString(const char* section, const char* name)
{
    auto it = texts.find(Key(section, name));
    return it == texts.end() ? std::string() : it->second;
}

void CMemorySettings::WriteString(const char* section, const char* name, const std::string& text)
{
    texts[Key(section, name)] = text;
}

bool CMemorySettings::Has(const char* section, const char* name) const
{
    std::string k = Key(section, name);
    return ints.count(k) || texts.count(k);
}

int ReadBackupMinutes(IShellSettings& settings)
{
    // A missing value counts as 2 minutes. The upper limit of 1440 gives 2,160,000 ticks at
    // kTicksPerMinute, well within an int.
    int minutes = settings.ReadInt("Settings", "BackupTime", 2);
    if (minutes < 0)
        return 0;
    return minutes > 1440 ? 1440 : minutes;
}
