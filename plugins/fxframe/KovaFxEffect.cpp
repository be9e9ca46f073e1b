/*
 * Implements the parameter store, programs and chunks that effects share, and hands blocks to
 * their render loops. Setters write values at once and then mark a bit in pending; the next block
 * takes the bits and recomputes the targets before it renders. Values are stored inside a Writing
 * scope of stores, so getChunk can copy one consistent state. The text and gain helpers at the top
 * map a parameter from 0..1 to its shown or audible value.
 */
#include "plugins/fxframe/KovaFxEffect.h"

#include "common/BoundedText.h"
#include "common/CpuFeatures.h"

#include <cmath>
#include <cstring>

namespace KovaFx {

bool avxKernels = CpuHasAvx();

bool SetAvxKernels(bool on)
{
    // A request for AVX on a processor without it leaves the SSE2 loops selected instead of
    // running instructions that would fault.
    avxKernels = on && CpuHasAvx();
    return avxKernels;
}

void FormatValue(char* text, size_t cap, float x)
{
    FormatText(text, cap, "%.2f", (double)x);
}

void FormatBipolar(char* text, size_t cap, float x)
{
    FormatText(text, cap, "%.2f", (double)(2.0f * x - 1.0f));
}

void FormatEffectLevelDb(char* text, size_t cap, float x)
{
    FormatText(text, cap, "%.1fdB", (double)(30.0f * x - 15.0f));
}

void FormatPreDelayMs(char* text, size_t cap, float x)
{
    // The cast cuts the fraction off: 0.333 gives 49.95 and shows as 49ms.
    FormatText(text, cap, "%ims", (int)(150.0 * (double)x));
}

void FormatRoomSize(char* text, size_t cap, float x)
{
    FormatText(text, cap, "%.1fm2", std::pow(500.0, (double)x));
}

void FormatLowCutHz(char* text, size_t cap, float x)
{
    // An exponential scale, so equal steps of x multiply the frequency equally: 0 shows 10Hz, 0.5
    // shows 447Hz and 1 shows 20000Hz.
    FormatText(text, cap, "%iHz", (int)(10.0 * std::pow(2000.0, (double)x)));
}

void FormatTimeMs(char* text, size_t cap, float x)
{
    FormatText(text, cap, "%.2fms", 0.5 * std::pow(40.0, (double)x));
}

void FormatRateHz(char* text, size_t cap, float x)
{
    // Runs from 0.05Hz to 10Hz; the middle position shows 0.71Hz, the geometric mean of both ends.
    FormatText(text, cap, "%.2fHz", 0.05 * std::pow(200.0, (double)x));
}

void MixGains(float h, float* wetOut, float* dryOut)
{
    float w, d;
    // At the centre both gains are 1, and towards either end one of them falls while the other
    // stays. The fall is steep at first and then flat, and the pieces meet: at 0.75 both dry
    // formulas give 0.25, at 0.25 both wet ones do. For h = 0.6, wet is 1 and dry is 0.7.
    if (h > 0.5f) {
        w = 1.0f;
        d = h < 0.75f ? 2.5f - 3.0f * h : 1.0f - h;
    } else {
        d = 1.0f;
        w = h > 0.25f ? 3.0f * h - 0.5f : h;
    }
    *wetOut = w;
    *dryOut = d;
}

float LevelGain(float p)
{
    // The middle position is unity gain. The ends give about 0.177 and 5.66, which is close to the
    // -15 and +15 dB that FormatEffectLevelDb shows.
    return std::pow(32.0f, p - 0.5f);
}

KovaIdentity EffectIdentity(VstInt32 numPrograms, VstInt32 numParams, VstInt32 uniqueID, const char* effectName,
                            const char* product, VstInt32 vendorVersion)
{
    KovaIdentity id;
    id.numPrograms = numPrograms;
    id.numParams = numParams;
    id.numInputs = 2;
    id.numOutputs = 2;
    id.uniqueID = uniqueID;
    id.version = 1;
    id.flags = effFlagsCanReplacing | effFlagsProgramChunks;
    id.effectName = effectName;
    id.vendor = "KOVA";
    id.product = product;
    id.vendorVersion = vendorVersion;
    return id;
}

} // namespace KovaFx

KovaFxEffect::KovaFxEffect(audioMasterCallback host, const KovaIdentity& identity, const float* initial,
                           const char* const* paramNames, const char* initialName, int mixIndex, int levelIndex)
    : KovaEffect(host, identity), paramNames(paramNames), mixIndex(mixIndex), levelIndex(levelIndex)
{
    // The host's record is lowered along with the member, so the host never counts parameters that
    // the fixed arrays cannot hold.
    if (numParams > kMaxParams)
        numParams = cEffect.numParams = kMaxParams;
    for (int i = 0; i < numParams; ++i)
        initialValues[i] = initial[i];
    // Slots beyond numParams keep the zero that initialValues starts with. The record is then the
    // template for every program in the bank.
    Program fresh {};
    for (int i = 0; i < kMaxParams; ++i)
        fresh.values[i] = initialValues[i];
    CopyText(fresh.name, initialName);
    programs.assign((size_t)numPrograms, fresh);
}

KovaFxEffect::~KovaFxEffect() = default;

char* KovaFxEffect::ProgramNameField(VstInt32 index)
{
    if (index < 0 || index >= numPrograms)
        return nullptr;
    return programs[(size_t)index].name;
}

float KovaFxEffect::Sanitize(VstInt32 index, float value) const
{
    // Tested first because a NaN fails both comparisons below and would be returned unchanged. The
    // index has to be in range already.
    if (std::isnan(value))
        return initialValues[index];
    if (value < 0.0f)
        return 0.0f;
    if (value > 1.0f)
        return 1.0f;
    return value;
}

inline void KovaFxEffect::RenderBlock(float** inputs, float** outputs, VstInt32 sampleFrames)
{
    if (sampleFrames < 4)
        RenderFew(inputs, outputs, sampleFrames);
    else if (KovaFx::AvxKernels())
        RenderAvx(inputs, outputs, sampleFrames);
    else
        RenderSse2(inputs, outputs, sampleFrames);
}

void KovaFxEffect::processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames)
{
    if (sampleFrames < 1 || !outputs || !outputs[0] || !outputs[1])
        return;
    // A block with nothing stored goes straight on to its render loop.
    if (pending.load(std::memory_order_relaxed) != 0)
        return RenderAfterStoredChanges(inputs, outputs, sampleFrames);
    RenderBlock(inputs, outputs, sampleFrames);
}

[[gnu::noinline]] void KovaFxEffect::RenderAfterStoredChanges(float** inputs, float** outputs, VstInt32 sampleFrames)
{
    ApplyStoredChanges();
    RenderBlock(inputs, outputs, sampleFrames);
}

void KovaFxEffect::setSampleRate(float rate)
{
    if (rate != sampleRate)
        sampleRate = rate;
    UpdateCoefficients();
}

void KovaFxEffect::ApplyStoredChanges()
{
    // Acquire: the values stored before their bits were set are seen here.
    const uint32_t bits = pending.exchange(0, std::memory_order_acquire);
    // A program jumps to its values at once, whereas single parameters only get new targets and
    // glide there in the smoothing steps. The program bit lies above all parameter bits, so the
    // loop below cannot take it for one.
    if (bits & kPendingProgram)
        UpdateCoefficients();
    for (VstInt32 i = 0; i < numParams; ++i)
        if (bits & (1u << i))
            UpdateTarget(i);
}

void KovaFxEffect::setParameter(VstInt32 index, float value)
{
    if (index < 0 || index >= numParams)
        return;
    value = Sanitize(index, value);
    {
        // The program record and the live value change within one scope; otherwise a bank or
        // preset chunk could catch one without the other.
        kova::ConsistentCopy::Writing writing(stores);
        programs[(size_t)storedProgram].values[index] = value;
        params[index] = value;
    }
    // Set after the value is stored. The release pairs with the acquire in ApplyStoredChanges, so
    // whoever sees the bit also sees the value.
    pending.fetch_or(1u << index, std::memory_order_release);
    ShowParameter(index, value);
}

float KovaFxEffect::getParameter(VstInt32 index)
{
    if (index < 0 || index >= numParams)
        return 0.0f;
    return params[index];
}

void KovaFxEffect::getParameterName(VstInt32 index, char* text)
{
    if (!text)
        return;
    CopyText(text, kParamTextSize, index >= 0 && index < numParams ? paramNames[index] : "");
}

void KovaFxEffect::getParameterDisplay(VstInt32 index, char* text)
{
    if (!text)
        return;
    text[0] = 0;
    if (index < 0 || index >= numParams)
        return;
    const float x = params[index];
    if (index == mixIndex)
        KovaFx::FormatBipolar(text, kParamTextSize, x);
    else if (index == levelIndex)
        KovaFx::FormatEffectLevelDb(text, kParamTextSize, x);
    else
        FormatParameter(index, x, text);
}

void KovaFxEffect::ApplyProgram(VstInt32 index)
{
    {
        kova::ConsistentCopy::Writing writing(stores);
        // The index is not checked here and must lie within programs. From now on setParameter
        // writes into this record.
        storedProgram = index;
        const Program& p = programs[(size_t)index];
        for (int i = 0; i < numParams; ++i)
            params[i] = p.values[i];
    }
    pending.fetch_or(kPendingProgram, std::memory_order_release);
    ShowAllParameters();
}

void KovaFxEffect::UpdateLevel()
{
    KovaFx::MixGains(params[mixIndex], &wetTarget, &dryTarget);
    levelTarget = KovaFx::LevelGain(params[levelIndex]);
}

void KovaFxEffect::UpdateCoefficients()
{
    UpdateAllTargets();
    UpdateLevel();
    // Comes after both target updates, because a step of 1 closes the whole gap to whatever the
    // targets are at that moment.
    SmoothParameters(1.0f);
}

void KovaFxEffect::ExecuteMidiEvent(const unsigned char midiData[4])
{
    // The render loop's own program change sounds from this frame on.
    if ((midiData[0] & 0xF0) == 0xC0) {
        setProgram(midiData[1]);
        // This block has already passed its check for stored changes, so without this call the new
        // program would not sound before the next block.
        ApplyStoredChanges();
    }
}

VstInt32 KovaFxEffect::getChunk(void** data, bool isPreset)
{
    if (!data)
        return 0;
    const VstInt32 size = isPreset ? PresetChunkSize() : BankChunkSize();
    unsigned char* buf = static_cast<unsigned char*>(ChunkBuffer((size_t)size));
    // Shared values are read one by one into a plain float, so the chunk holds ordinary floats
    // whatever form SharedFloat has.
    auto putValues = [this](unsigned char* at, const kova::SharedFloat* values) {
        for (VstInt32 i = 0; i < numParams; ++i) {
            const float v = values[i];
            std::memcpy(at + (size_t)i * sizeof(float), &v, sizeof v);
        }
    };
    stores.Read([&] {
        if (isPreset) {
            putValues(buf, params);
            return;
        }
        // A bank is a row of equal entries, each a fixed-size name followed by the floats. With 4
        // parameters an entry takes kProgramNameSize + 16 bytes, and program 2 starts at twice
        // that.
        const size_t entry = (size_t)BankEntrySize();
        for (VstInt32 p = 0; p < numPrograms; ++p) {
            unsigned char* e = buf + (size_t)p * entry;
            std::memcpy(e, programs[(size_t)p].name, kProgramNameSize);
            putValues(e + kProgramNameSize, programs[(size_t)p].values);
        }
    });
    *data = buf;
    return size;
}

VstInt32 KovaFxEffect::setChunk(void* data, VstInt32 byteSize, bool isPreset)
{
    if (!data)
        return 0;
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    if (isPreset) {
        // Only the exact size is accepted, and a mismatch changes nothing. Values then take the
        // path of setParameter, which cleans them, marks them for the next block and tells the
        // editor.
        if (byteSize != PresetChunkSize())
            return 0;
        for (VstInt32 i = 0; i < numParams; ++i) {
            float v;
            std::memcpy(&v, bytes + (size_t)i * sizeof(float), sizeof v);
            setParameter(i, v);
        }
        return 1;
    }
    if (byteSize != BankChunkSize())
        return 0;
    // Held until the function returns, so a concurrent getChunk does not copy a half-loaded bank.
    kova::ConsistentCopy::Writing writing(stores);
    VstInt32 entry = BankEntrySize();
    for (VstInt32 p = 0; p < numPrograms; ++p) {
        const unsigned char* e = bytes + (size_t)p * (size_t)entry;
        Program& prog = programs[(size_t)p];
        char name[kProgramNameSize];
        std::memcpy(name, e, kProgramNameSize);
        // The name in a chunk may lack a terminator, so it is ended in a local copy before any
        // text function reads it.
        name[kProgramNameSize - 1] = 0;
        // Clears what a longer old name would leave behind the new one, since getChunk saves the
        // whole field.
        std::memset(prog.name, 0, sizeof prog.name);
        CopyText(prog.name, name);
        for (VstInt32 i = 0; i < numParams; ++i) {
            float v;
            std::memcpy(&v, e + kProgramNameSize + (size_t)i * sizeof(float), sizeof v);
            prog.values[i] = Sanitize(i, v);
        }
    }
    return 1;
}
