/*
 * Connects the C function table that a host calls to the virtual methods of one effect object. The
 * constructor fills the AEffect record with the free entry functions and stores the object's own
 * address in it; each entry function reads that address back and forwards to the matching virtual
 * if it is not null. Opcodes pass through dispatcher, while audio and parameter calls go straight
 * to their virtuals. The accumulating process renders through processReplacing into scratch
 * buffers whose layout follows the channel counts, so setting a count resizes them. Calls in the
 * other direction go through callHost.
 */
#include "sdk/vst/AudioEffect.h"

#include "common/BoundedText.h"

#include <cmath>
#include <cstdint>

namespace {

// The cast is right only because the constructor stores an AudioEffect pointer in object; a
// subclass must not put a pointer of its own type there.
AudioEffect* EffectOf(AEffect* e)
{
    return e ? static_cast<AudioEffect*>(e->object) : nullptr;
}

// On effClose the effect's dispatcher runs first, so close() still sees a complete object, and the
// host gets 1 whatever that call answered. The AEffect is a member of the effect, so its pointer
// is dead once this returns.
VstIntPtr VSTCALLBACK DispatchEntry(AEffect* e, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                    float opt)
{
    AudioEffect* effect = EffectOf(e);
    if (!effect)
        return 0;
    if (opcode == effClose) {
        effect->dispatcher(opcode, index, value, ptr, opt);
        // Has to precede the delete, because e points into the effect itself.
        e->object = nullptr;
        delete effect;
        return 1;
    }
    return effect->dispatcher(opcode, index, value, ptr, opt);
}

void VSTCALLBACK ProcessEntry(AEffect* e, float** inputs, float** outputs, VstInt32 frames)
{
    if (AudioEffect* effect = EffectOf(e))
        effect->process(inputs, outputs, frames);
}

void VSTCALLBACK ProcessReplacingEntry(AEffect* e, float** inputs, float** outputs, VstInt32 frames)
{
    if (AudioEffect* effect = EffectOf(e))
        effect->processReplacing(inputs, outputs, frames);
}

void VSTCALLBACK SetParameterEntry(AEffect* e, VstInt32 index, float value)
{
    if (AudioEffect* effect = EffectOf(e))
        effect->setParameter(index, value);
}

float VSTCALLBACK GetParameterEntry(AEffect* e, VstInt32 index)
{
    AudioEffect* effect = EffectOf(e);
    return effect ? effect->getParameter(index) : 0.0f;
}

// A host value that must fit a 32-bit signed field; anything else becomes fallback.
VstInt32 ToInt32(VstIntPtr value, VstInt32 fallback)
{
    // Widening lets one range test serve both pointer sizes. With fallback -1, the value
    // 4294967296 gives -1, where a plain cast would give 0.
    int64_t v = (int64_t)value;
    if (v < INT32_MIN || v > INT32_MAX)
        return fallback;
    return (VstInt32)v;
}

// Changes only the bits in flag, so the set-up methods can run in any order without undoing one
// another.
void SetFlag(AEffect& e, VstInt32 flag, bool state)
{
    if (state)
        e.flags |= flag;
    else
        e.flags &= ~flag;
}

} // namespace

// Negative counts become 0, which makes range tests such as the one in setProgram refuse every
// index. Fields not assigned here, flags among them, start at zero.
AudioEffect::AudioEffect(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams)
    : numPrograms(numPrograms > 0 ? numPrograms : 0), numParams(numParams > 0 ? numParams : 0),
      audioMaster(audioMaster)
{
    cEffect.magic = kEffectMagic;
    cEffect.dispatcher = DispatchEntry;
    cEffect.process = ProcessEntry;
    cEffect.setParameter = SetParameterEntry;
    cEffect.getParameter = GetParameterEntry;
    cEffect.processReplacing = ProcessReplacingEntry;
    cEffect.processDoubleReplacing = nullptr;
    // Without this-> the name would mean the constructor argument, which may still be negative.
    cEffect.numPrograms = this->numPrograms;
    cEffect.numParams = this->numParams;
    cEffect.numInputs = 1;
    cEffect.numOutputs = 2;
    cEffect.ioRatio = 1.0f;
    cEffect.object = this;
    cEffect.uniqueID = VstFourCC('N', 'o', 'E', 'f');
    cEffect.version = 1;
    // Must follow the channel counts above, from which it takes its sizes.
    sizeScratch();
}

AudioEffect::~AudioEffect()
{
    // The member is cleared before the delete, so an editor destructor that asks the effect for
    // its editor gets null. The subclass parts of the effect are already gone by then.
    AEffEditor* e = editor;
    editor = nullptr;
    delete e;
    cEffect.object = nullptr;
}

VstIntPtr AudioEffect::callHost(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    if (!audioMaster)
        return 0;
    return audioMaster(&cEffect, opcode, index, value, ptr, opt);
}

// Index is forwarded without a range check, so overrides of the parameter getters must test it
// themselves.
VstIntPtr AudioEffect::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    switch (opcode) {
    case effOpen:
        open();
        return 0;
    case effClose:
        close();
        return 0;
    case effSetProgram:
        // A value too wide for 32 bits becomes -1, which the base setProgram ignores; truncation
        // could have picked a real program.
        setProgram(ToInt32(value, -1));
        return 0;
    case effGetProgram:
        return getProgram();
    case effSetProgramName:
        if (ptr)
            setProgramName(static_cast<char*>(ptr));
        return 0;
    case effGetProgramName:
        if (ptr)
            getProgramName(static_cast<char*>(ptr));
        return 0;
    case effGetParamLabel:
        if (ptr)
            getParameterLabel(index, static_cast<char*>(ptr));
        return 0;
    case effGetParamDisplay:
        if (ptr)
            getParameterDisplay(index, static_cast<char*>(ptr));
        return 0;
    case effGetParamName:
        if (ptr)
            getParameterName(index, static_cast<char*>(ptr));
        return 0;
    case effSetSampleRate:
        // NaN, infinity, zero and negative rates are dropped and the previous rate stays in force.
        if (std::isfinite(opt) && opt > 0.0f)
            setSampleRate(opt);
        return 0;
    case effSetBlockSize:
        if (ToInt32(value, 0) > 0)
            setBlockSize(ToInt32(value, 0));
        return 0;
    case effMainsChanged:
        if (value)
            resume();
        else
            suspend();
        return 0;
    case effEditGetRect:
        if (editor && ptr)
            return editor->getRect(static_cast<ERect**>(ptr)) ? 1 : 0;
        return 0;
    case effEditOpen:
        if (editor)
            return editor->open(ptr) ? 1 : 0;
        return 0;
    case effEditClose:
        if (editor)
            editor->close();
        return 0;
    case effEditIdle:
        if (editor)
            editor->idle();
        return 0;
    case effGetChunk:
        if (!ptr)
            return 0;
        *static_cast<void**>(ptr) = nullptr;
        // The host's pointer was nulled first, so an override that returns without setting it does
        // not leave a stale address behind.
        return getChunk(static_cast<void**>(ptr), index != 0);
    case effSetChunk:
        // An oversized length turns into -1 and is refused along with negative ones; a length of 0
        // still reaches setChunk.
        if (!ptr || ToInt32(value, -1) < 0)
            return 0;
        return setChunk(ptr, ToInt32(value, -1), index != 0);
    default:
        return 0;
    }
}

void AudioEffect::processReplacing(float**, float** outputs, VstInt32 sampleFrames)
{
    if (!outputs || sampleFrames <= 0)
        return;
    for (VstInt32 c = 0; c < cEffect.numOutputs; ++c)
        if (outputs[c])
            for (VstInt32 i = 0; i < sampleFrames; ++i)
                outputs[c][i] = 0.0f;
}

// Channels lie back to back in one block: with two outputs, channel 0 starts at sample 0 and
// channel 1 at 256. Reassigning can move the storage, so the pointers are rebuilt each time, and
// this must not overlap a running process call.
void AudioEffect::sizeScratch()
{
    VstInt32 outs = cEffect.numOutputs > 0 ? cEffect.numOutputs : 0;
    VstInt32 ins = cEffect.numInputs > 0 ? cEffect.numInputs : 0;
    scratch.assign((size_t)outs * kScratchFrames, 0.0f);
    scratchOut.assign((size_t)outs, nullptr);
    for (VstInt32 c = 0; c < outs; ++c)
        scratchOut[(size_t)c] = scratch.data() + (size_t)c * kScratchFrames;
    sliceIn.assign((size_t)ins, nullptr);
}

// Works in slices of at most 256 frames: 600 frames become 256, 256 and 88. An override of
// processReplacing can therefore run several times for one host block.
void AudioEffect::process(float** inputs, float** outputs, VstInt32 sampleFrames)
{
    if (!outputs || sampleFrames <= 0)
        return;
    VstInt32 outs = (VstInt32)scratchOut.size();
    VstInt32 ins = (VstInt32)sliceIn.size();
    for (VstInt32 done = 0; done < sampleFrames;) {
        VstInt32 n = sampleFrames - done;
        if (n > kScratchFrames)
            n = kScratchFrames;
        // The advanced pointers go into a private array, leaving the host's array untouched. A
        // missing input channel arrives as null.
        for (VstInt32 c = 0; c < ins; ++c)
            sliceIn[(size_t)c] = (inputs && inputs[c]) ? inputs[c] + done : nullptr;
        // The scratch still holds the previous slice, so an override must write all n frames of
        // each output or old samples are added again.
        processReplacing(ins ? sliceIn.data() : inputs, scratchOut.data(), n);
        for (VstInt32 c = 0; c < outs; ++c)
            if (outputs[c])
                for (VstInt32 i = 0; i < n; ++i)
                    outputs[c][done + i] += scratchOut[(size_t)c][i];
        done += n;
    }
}

void AudioEffect::setParameter(VstInt32, float) {}

float AudioEffect::getParameter(VstInt32)
{
    return 0.0f;
}

// The new value is stored first, so a host that reads the parameter back during the callback sees
// it.
void AudioEffect::setParameterAutomated(VstInt32 index, float value)
{
    setParameter(index, value);
    callHost(audioMasterAutomate, index, 0, nullptr, value);
}

void AudioEffect::getParameterLabel(VstInt32, char* label)
{
    if (label)
        label[0] = 0;
}

void AudioEffect::getParameterDisplay(VstInt32, char* text)
{
    if (text)
        text[0] = 0;
}

void AudioEffect::getParameterName(VstInt32, char* text)
{
    if (text)
        text[0] = 0;
}

void AudioEffect::setProgram(VstInt32 program)
{
    if (program >= 0 && program < numPrograms)
        curProgram = program;
}

void AudioEffect::setProgramName(char*) {}

void AudioEffect::getProgramName(char* name)
{
    if (name)
        name[0] = 0;
}

VstInt32 AudioEffect::getChunk(void** data, bool)
{
    if (data)
        *data = nullptr;
    return 0;
}

VstInt32 AudioEffect::setChunk(void*, VstInt32, bool)
{
    return 0;
}

// The flag follows the pointer, so passing null also withdraws the editor from the host's view.
void AudioEffect::setEditor(AEffEditor* newEditor)
{
    editor = newEditor;
    SetFlag(cEffect, effFlagsHasEditor, newEditor != nullptr);
}

// Reallocates the processing buffers, so it belongs in set-up and not beside running audio.
void AudioEffect::setNumInputs(VstInt32 inputs)
{
    cEffect.numInputs = inputs > 0 ? inputs : 0;
    sizeScratch();
}

void AudioEffect::setNumOutputs(VstInt32 outputs)
{
    cEffect.numOutputs = outputs > 0 ? outputs : 0;
    sizeScratch();
}

void AudioEffect::canProcessReplacing(bool state)
{
    SetFlag(cEffect, effFlagsCanReplacing, state);
}

void AudioEffect::programsAreChunks(bool state)
{
    SetFlag(cEffect, effFlagsProgramChunks, state);
}

void AudioEffect::hasVu(bool state)
{
    SetFlag(cEffect, effFlagsHasVu, state);
}

void AudioEffect::hasClip(bool state)
{
    SetFlag(cEffect, effFlagsHasClip, state);
}

void AudioEffect::canMono(bool state)
{
    SetFlag(cEffect, effFlagsCanMono, state);
}

void AudioEffect::noTail(bool state)
{
    SetFlag(cEffect, effFlagsNoSoundInStop, state);
}

VstInt32 AudioEffect::getMasterVersion()
{
    VstIntPtr v = callHost(audioMasterVersion);
    return ToInt32(v, 0);
}

VstInt32 AudioEffect::getCurrentUniqueId()
{
    return ToInt32(callHost(audioMasterCurrentId), 0);
}

void AudioEffect::masterIdle()
{
    callHost(audioMasterIdle);
}

// Opens a gesture that endEdit closes with the same index, with the setParameterAutomated calls in
// between. Nothing here enforces the pairing.
void AudioEffect::beginEdit(VstInt32 index)
{
    callHost(audioMasterBeginEdit, index);
}

void AudioEffect::endEdit(VstInt32 index)
{
    callHost(audioMasterEndEdit, index);
}
