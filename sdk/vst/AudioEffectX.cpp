/*
 * Adds further host opcodes on top of the base dispatcher and gives most of them defaults that
 * decline or answer 0. The dispatcher handles its own opcodes and hands the rest to
 * AudioEffect::dispatcher, so an override in a subclass has to forward unknown opcodes in turn or
 * both layers go silent. The methods at the end wrap callHost; without a host callback, those that
 * return a value give null, false or 0.
 */
#include "sdk/vst/AudioEffectX.h"

#include <cstdint>

AudioEffectX::AudioEffectX(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams)
    : AudioEffect(audioMaster, numPrograms, numParams)
{
}

// Null pointers are stopped here for the string, pin and event opcodes, so those virtuals get a
// non-null ptr from this path. vendorSpecific receives its arguments unfiltered.
VstIntPtr AudioEffectX::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    switch (opcode) {
    case effProcessEvents:
        return ptr ? processEvents(static_cast<VstEvents*>(ptr)) : 0;
    case effCanBeAutomated:
        return canParameterBeAutomated(index) ? 1 : 0;
    case effGetProgramNameIndexed:
        if (!ptr)
            return 0;
        // The arguments swap places: value carries the category and index the program.
        return getProgramNameIndexed((VstInt32)(int64_t)value, index, static_cast<char*>(ptr)) ? 1 : 0;
    case effGetInputProperties:
        return ptr ? (getInputProperties(index, static_cast<VstPinProperties*>(ptr)) ? 1 : 0) : 0;
    case effGetOutputProperties:
        return ptr ? (getOutputProperties(index, static_cast<VstPinProperties*>(ptr)) ? 1 : 0) : 0;
    case effGetPlugCategory:
        return getPlugCategory();
    case effSetBypass:
        return setBypass(value != 0) ? 1 : 0;
    case effGetEffectName:
        return ptr ? (getEffectName(static_cast<char*>(ptr)) ? 1 : 0) : 0;
    case effGetVendorString:
        return ptr ? (getVendorString(static_cast<char*>(ptr)) ? 1 : 0) : 0;
    case effGetProductString:
        return ptr ? (getProductString(static_cast<char*>(ptr)) ? 1 : 0) : 0;
    case effGetVendorVersion:
        return getVendorVersion();
    case effVendorSpecific:
        return vendorSpecific(index, value, ptr, opt);
    case effCanDo:
        return ptr ? canDo(static_cast<char*>(ptr)) : 0;
    case effGetTailSize:
        return getTailSize();
    case effGetVstVersion:
        return getVstVersion();
    case effBeginSetProgram:
        return beginSetProgram() ? 1 : 0;
    case effEndSetProgram:
        return endSetProgram() ? 1 : 0;
    case effStartProcess:
        return startProcess();
    case effStopProcess:
        return stopProcess();
    default:
        return AudioEffect::dispatcher(opcode, index, value, ptr, opt);
    }
}

VstInt32 AudioEffectX::processEvents(VstEvents*)
{
    return 0;
}

bool AudioEffectX::getProgramNameIndexed(VstInt32, VstInt32, char*)
{
    return false;
}

bool AudioEffectX::canParameterBeAutomated(VstInt32 index)
{
    // The base constructor keeps numParams at 0 or above, so an effect without parameters refuses
    // every index.
    return index >= 0 && index < numParams;
}

bool AudioEffectX::getInputProperties(VstInt32, VstPinProperties*)
{
    return false;
}

bool AudioEffectX::getOutputProperties(VstInt32, VstPinProperties*)
{
    return false;
}

VstPlugCategory AudioEffectX::getPlugCategory()
{
    // The flag is read on each call, so a later isSynth call changes the answer.
    return (cEffect.flags & effFlagsIsSynth) ? kPlugCategSynth : kPlugCategEffect;
}

bool AudioEffectX::getEffectName(char*)
{
    return false;
}

bool AudioEffectX::getVendorString(char*)
{
    return false;
}

bool AudioEffectX::getProductString(char*)
{
    return false;
}

VstInt32 AudioEffectX::canDo(char*)
{
    return 0;
}

void AudioEffectX::isSynth(bool state)
{
    if (state)
        cEffect.flags |= effFlagsIsSynth;
    else
        cEffect.flags &= ~effFlagsIsSynth;
}

void AudioEffectX::wantEvents(bool)
{
    callHost(audioMasterWantMidi, 0, 1);
}

VstTimeInfo* AudioEffectX::getTimeInfo(VstInt32 filter)
{
    // The host's answer is an address carried in a pointer-sized integer, and 0 turns into null.
    // Callers should test the result, then its flags, before reading a field.
    return reinterpret_cast<VstTimeInfo*>(callHost(audioMasterGetTime, 0, filter));
}

VstInt32 AudioEffectX::getCurrentProcessLevel()
{
    return (VstInt32)callHost(audioMasterGetCurrentProcessLevel);
}

bool AudioEffectX::sendVstEventsToHost(VstEvents* events)
{
    return callHost(audioMasterProcessEvents, 0, 0, events) != 0;
}

bool AudioEffectX::ioChanged()
{
    return callHost(audioMasterIOChanged) != 0;
}

bool AudioEffectX::sizeWindow(VstInt32 width, VstInt32 height)
{
    // No size record is passed: width travels as index and height as value.
    return callHost(audioMasterSizeWindow, width, height) != 0;
}

bool AudioEffectX::updateDisplay()
{
    return callHost(audioMasterUpdateDisplay) != 0;
}

VstInt32 AudioEffectX::canHostDo(char* text)
{
    VstIntPtr r = callHost(audioMasterCanDo, 0, 0, text);
    // Keeps only the sign, so 5 gives 1 and -3 gives -1. Testing before narrowing stops an answer
    // such as 4294967296 from becoming 0.
    return r > 0 ? 1 : (r < 0 ? -1 : 0);
}
