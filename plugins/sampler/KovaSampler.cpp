/*
 * Connects the VST host's calls to a SamplerEngine, which holds the programs and parameters and
 * renders the sound. Audio runs through processReplacing, which steps the engine one frame at a
 * time between BeginBlock and EndBlock. Calls that may lead to file access first pass the host's
 * process level to the engine through TellThread. Suspend and resume tell the engine when audio
 * stops and starts, and TellThread depends on that state.
 */
#include "plugins/sampler/KovaSampler.h"

#include "common/BoundedText.h"

KovaIdentity KovaSamplerIdentity()
{
    KovaIdentity id;
    id.numPrograms = sampler::kProgramCount;
    id.numParams = sampler::kParameterCount;
    id.numInputs = 0;
    id.numOutputs = sampler::kOutputCount;
    // Hosts recognise the plug-in in saved projects by this ID, so changing it would cut those
    // projects off.
    id.uniqueID = VstFourCC('p', '0', 'g', '8');
    id.version = 1;
    // With effFlagsProgramChunks the host saves and restores through getChunk and setChunk instead
    // of parameter by parameter.
    id.flags = effFlagsIsSynth | effFlagsCanReplacing | effFlagsProgramChunks;
    id.effectName = "KOVA Sampler (1.34)";
    id.vendor = "KOVA";
    id.product = "KOVA Sampler";
    id.vendorVersion = 0; // not answered: the base class's default
    id.instrument = true;
    return id;
}

KovaSamplerEffect::KovaSamplerEffect(audioMasterCallback host, sampler::SamplerHost* platform)
    : KovaEffect(host, KovaSamplerIdentity())
{
    // Must come before the engine is built, because the engine's constructor takes the base
    // folder.
    ReadBaseFolder();
    // Names the base class on purpose: this class's own setSampleRate uses engine, which is still
    // null here.
    AudioEffect::setSampleRate(44100.0f);
    engine = std::make_unique<sampler::SamplerEngine>(GetBaseFolder(), platform);
}

KovaSamplerEffect::~KovaSamplerEffect() = default;

void KovaSamplerEffect::setSampleRate(float rate)
{
    AudioEffect::setSampleRate(rate);
    TellThread();
    engine->SetSampleRate(rate);
}

void KovaSamplerEffect::TellThread()
{
    // Switched off, every thread may read files: the host is not asked (nor before the entry
    // point has returned the effect).
    if (engine->AudioOn())
        engine->HostProcessLevel(getCurrentProcessLevel());
}

void KovaSamplerEffect::setBlockSize(VstInt32 size)
{
    AudioEffect::setBlockSize(size);
    engine->SetBlockSize(size);
}

void KovaSamplerEffect::suspend()
{
    // The engine hears of the stop before the base class suspends; resume mirrors this, base class
    // first and engine last.
    engine->AudioStopped(); // switched off: no audio thread until it is switched on again
    KovaEffect::suspend();
}

void KovaSamplerEffect::resume()
{
    KovaEffect::resume();
    engine->AudioStarted();
}

void KovaSamplerEffect::processReplacing(float**, float** outputs, VstInt32 sampleFrames)
{
    bool stopped = false;
    if (audioMaster) {
        // True only for a block in which the transport state changed and is now not playing, so a
        // transport that stays stopped does not report it again.
        if (VstTimeInfo* info = getTimeInfo(0))
            stopped = (info->flags & kVstTransportChanged) && !(info->flags & kVstTransportPlaying);
    }
    if (!outputs || !outputs[0] || !outputs[1] || sampleFrames < 0)
        return;
    float* left = outputs[0];
    float* right = outputs[1];
    engine->MarkAudioThread();
    engine->BeginBlock(stopped);
    // MIDI is drained after the control tick and before the render, frame by frame, so events are
    // not held back to the block's edge. With sampleFrames 0 the block still begins and ends.
    for (VstInt32 i = 0; i < sampleFrames; ++i) {
        engine->ControlTick();
        DrainMidiFrame();
        engine->RenderFrame(left[i], right[i]);
    }
    engine->EndBlock();
}

void KovaSamplerEffect::setParameter(VstInt32 index, float value)
{
    // Parameters repeat in groups of kKindCount, so the remainder picks out the Wave parameter of
    // each group: kWave, kWave + kKindCount and so on. A negative index skips this test but still
    // reaches the engine.
    if (index >= 0 && index % sampler::kKindCount == sampler::kWave)
        TellThread();
    engine->SetParameter(index, value);
}

float KovaSamplerEffect::getParameter(VstInt32 index)
{
    return engine->GetParameter(index);
}

void KovaSamplerEffect::getParameterName(VstInt32 index, char* text)
{
    engine->GetParameterName(index, text, kParamTextSize);
}

void KovaSamplerEffect::getParameterDisplay(VstInt32 index, char* text)
{
    // The Wave display is the file name: the host's buffer holds the usual 24 characters.
    engine->GetParameterDisplay(index, text, kParamTextSize);
}

VstInt32 KovaSamplerEffect::getProgram()
{
    return engine->CurrentProgram();
}

void KovaSamplerEffect::setProgramName(char* name)
{
    engine->SetProgramName(name);
}

void KovaSamplerEffect::getProgramName(char* name)
{
    if (name)
        engine->GetProgramName(name, kVstMaxProgNameLen);
}

bool KovaSamplerEffect::getProgramNameIndexed(VstInt32, VstInt32 index, char* text)
{
    // A null text answers false without calling the engine.
    return text && engine->GetProgramNameIndexed(index, text, kVstMaxProgNameLen);
}

VstInt32 KovaSamplerEffect::getChunk(void** data, bool isPreset)
{
    return engine->GetChunk(data, isPreset);
}

VstInt32 KovaSamplerEffect::setChunk(void* data, VstInt32 byteSize, bool isPreset)
{
    if (isPreset)
        TellThread();
    return engine->SetChunk(data, byteSize, isPreset);
}

char* KovaSamplerEffect::ProgramNameField(VstInt32 index)
{
    // Indexes outside 0 to kProgramCount - 1 give nullptr, so callers must check the result.
    return index >= 0 && index < sampler::kProgramCount ? engine->ProgramNameField(index) : nullptr;
}

void KovaSamplerEffect::ApplyProgram(VstInt32 index)
{
    // Comes before SetProgram so that the engine already knows the calling thread's level when the
    // program changes.
    TellThread();
    engine->SetProgram(index);
}

void KovaSamplerEffect::ExecuteMidiEvent(const unsigned char midiData[4])
{
    engine->ExecuteMidi(midiData);
}
