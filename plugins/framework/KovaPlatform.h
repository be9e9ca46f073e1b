// What the framework needs of the platform: resources of the plug-in's own module and the
// shared base folder. Tests install their own providers.
#pragma once

#include <cstddef>

// Finds resource (type, id) of the module that holds this code. On success data and size
// describe read-only bytes that live as long as the module.
using KovaResourceFinder = bool (*)(const char* type, int id, const void** data, size_t* size);
bool KovaFindResource(const char* type, int id, const void** data, size_t* size);
// Replaces the platform's finder (null restores it).
void KovaSetResourceFinder(KovaResourceFinder finder);

// Reads "Software\KOVA\Settings"/"CurrentDir" of the current user into buf (terminated; empty
// when missing).
using KovaBaseFolderReader = void (*)(char* buf, size_t cap);
void KovaReadSharedBaseFolder(char* buf, size_t cap);
void KovaSetBaseFolderReader(KovaBaseFolderReader reader);

// The platform's own implementations (win/ in the Windows builds, empty answers elsewhere).
bool KovaPlatformFindResource(const char* type, int id, const void** data, size_t* size);
void KovaPlatformReadBaseFolder(char* buf, size_t cap);
