/*
 * Answers two independent questions for the framework: where a resource lies in the plug-in's own
 * binary, and which base folder the user's registry settings name. Resource data is handed out in
 * place, without a copy, while the folder is copied into the caller's buffer.
 */
#include "plugins/framework/KovaPlatform.h"

#include <windows.h>

#include <cstring>

namespace {

HMODULE ThisModule()
{
    HMODULE module = nullptr;
    // The module is found by the address of a function inside it, since a null module handle would
    // mean the host's executable. The reference count stays unchanged, so there is nothing to
    // release.
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCSTR>(&KovaPlatformFindResource), &module))
        return nullptr;
    return module;
}

} // namespace

bool KovaPlatformFindResource(const char* type, int id, const void** data, size_t* size)
{
    HMODULE module = ThisModule();
    if (!module)
        return false;
    HRSRC info = FindResourceA(module, MAKEINTRESOURCEA(id), type);
    if (!info)
        return false;
    DWORD bytes = SizeofResource(module, info);
    HGLOBAL handle = LoadResource(module, info);
    if (!handle || bytes == 0)
        return false;
    // The pointer leads into the loaded module: it stays valid as long as the module does and is
    // not freed.
    const void* p = LockResource(handle);
    if (!p)
        return false;
    *data = p;
    *size = bytes;
    return true;
}

void KovaPlatformReadBaseFolder(char* buf, size_t cap)
{
    if (!buf || cap == 0)
        return;
    buf[0] = 0;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\KOVA\\Settings", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return;
    char value[256] = {};
    DWORD type = 0;
    DWORD bytes = sizeof value - 1;
    if (RegQueryValueExA(key, "CurrentDir", nullptr, &type, reinterpret_cast<BYTE*>(value), &bytes) ==
            ERROR_SUCCESS &&
        (type == REG_SZ || type == REG_EXPAND_SZ)) {
        value[bytes < sizeof value ? bytes : sizeof value - 1] = 0;
        size_t n = strnlen(value, sizeof value - 1);
        // A longer folder is cut to fit: with cap 10, nine characters and the terminator remain.
        if (n >= cap)
            n = cap - 1;
        std::memcpy(buf, value, n);
        buf[n] = 0;
    }
    RegCloseKey(key);
}
