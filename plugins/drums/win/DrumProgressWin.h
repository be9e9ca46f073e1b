#pragma once

class Mp3Progress;

// A progress window for loading the MP3 file path; the caller deletes it.
Mp3Progress* CreateDrumProgress(const char* path);
