// The output devices on Windows: the waveOut worker and callback, the ASIO callbacks and the
// device lists of the audio settings dialog.
#pragma once

#include <windows.h>
#include <mmsystem.h>

#include <cstdint>
#include <string>

#include "sdk/asio/AsioTypes.h"

void CALLBACK WaveOutCallback(HWAVEOUT device, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR param2);
DWORD WINAPI AudioThreadProc(void* engine);

void AsioBufferSwitch(int32_t index, ASIOBool directProcess);
ASIOTime* AsioBufferSwitchTimeInfo(ASIOTime* time, int32_t index, ASIOBool directProcess);
void EmptyHandler(ASIOSampleRate rate);
int32_t AsioMessageCallback(int32_t selector, int32_t value, void* message, double* opt);

// Adds the waveOut devices' names, then at most 8 installed ASIO drivers, to a combo box.
void FillAudioDeviceCombo(HWND dialog, int comboId);
// True when an installed ASIO driver has exactly this name.
bool IsAsioDriverName(const char* name);
// The name of the waveOut device an empty setting opens (the wave mapper's preferred device,
// else the first listed); empty when there is none.
std::string DefaultWaveOutName();

// The sample type of the ASIO output buffers in use (-1 when no ASIO driver runs).
int32_t CurrentAsioSampleType();
