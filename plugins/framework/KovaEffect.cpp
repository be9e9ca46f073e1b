/*
 * Answers the host's questions about identity and program names, carries MIDI from the host's call
 * to the render loop and loads factory banks. MIDI passes two stages: processEvents fills a ring
 * shared through two atomic indices, then the per-frame drain moves entries into a plain pending
 * array, where they count down and run. A factory bank goes from the module's resource through a
 * header check to setChunk. The derived plug-in supplies the name fields, the current program and
 * the MIDI execution through virtual methods.
 */
#include "plugins/framework/KovaEffect.h"

#include "common/BoundedText.h"
#include "plugins/framework/KovaPlatform.h"

#include <algorithm>
#include <cstring>

namespace {

uint32_t ReadBig32(const unsigned char* p)
{
    return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | (uint32_t)p[3];
}

} // namespace

KovaEffect::KovaEffect(audioMasterCallback host, const KovaIdentity& identity)
    : AudioEffectX(host, identity.numPrograms, identity.numParams), id(identity)
{
    blockSize = 0;
    // Null names become empty strings here, so the getters below need no null test of their own.
    if (!id.effectName)
        id.effectName = "";
    if (!id.vendor)
        id.vendor = "";
    if (!id.product)
        id.product = "";
    if (host) {
        setNumInputs(id.numInputs);
        setNumOutputs(id.numOutputs);
        setUniqueID(id.uniqueID);
        setVersion(id.version);
        cEffect.flags |= id.flags;
    }
}

KovaEffect::~KovaEffect() = default;

// VST 2 reads 1 as yes, 0 as don't know and -1 as no.
VstInt32 KovaEffect::canDo(char* text)
{
    if (!text)
        return -1;
    if (std::strcmp(text, "receiveVstEvents") == 0 || std::strcmp(text, "receiveVstMidiEvent") == 0)
        return 1;
    if (std::strcmp(text, "midiProgramNames") == 0)
        return 0;
    return -1;
}

VstPlugCategory KovaEffect::getPlugCategory()
{
    return id.instrument ? kPlugCategSynth : AudioEffectX::getPlugCategory();
}

bool KovaEffect::getEffectName(char* name)
{
    CopyText(name, kVstMaxEffectNameLen, id.effectName);
    return true;
}

bool KovaEffect::getVendorString(char* text)
{
    CopyText(text, kVstMaxVendorStrLen, id.vendor);
    return true;
}

bool KovaEffect::getProductString(char* text)
{
    CopyText(text, kVstMaxProductStrLen, id.product);
    return true;
}

VstInt32 KovaEffect::getVendorVersion()
{
    return id.vendorVersion ? id.vendorVersion : AudioEffectX::getVendorVersion();
}

bool KovaEffect::getOutputProperties(VstInt32 index, VstPinProperties* properties)
{
    if (!properties || index < 0 || index >= cEffect.numOutputs)
        return false;
    CopyText(properties->label, kVstMaxLabelLen, id.product);
    properties->flags = kVstPinIsActive | kVstPinIsStereo;
    return true;
}

void KovaEffect::setProgram(VstInt32 program)
{
    if (program < 0 || program >= numPrograms)
        return;
    ApplyProgram(program);
}

void KovaEffect::setProgramName(char* name)
{
    // Zero-padded: banks copy the whole field, so no old name's tail may stay behind it.
    if (char* field = ProgramNameField(getProgram())) {
        std::memset(field, 0, kProgramNameSize);
        CopyText(field, kProgramNameSize, name);
    }
}

void KovaEffect::getProgramName(char* name)
{
    if (!name)
        return;
    // A missing field gives an empty name here, while getProgramNameIndexed returns false for it.
    char* field = ProgramNameField(getProgram());
    char copy[kProgramNameSize];
    CopyText(copy, field ? field : "");
    CopyText(name, kVstMaxProgNameLen, copy);
}

bool KovaEffect::getProgramNameIndexed(VstInt32, VstInt32 index, char* text)
{
    if (!text || index < 0 || index >= numPrograms)
        return false;
    char* field = ProgramNameField(index);
    if (!field)
        return false;
    char copy[kProgramNameSize];
    CopyText(copy, field);
    CopyText(text, kVstMaxProgNameLen, copy);
    return true;
}

VstInt32 KovaEffect::processEvents(VstEvents* events)
{
    if (!events)
        return 1;
    int count = events->numEvents;
    VstEvent* const* list = events->events; // really count entries
    int r = ringRead.load(std::memory_order_acquire);
    // Only this function stores ringWrite, so its own last value needs no ordering. The read index
    // needs acquire: a slot may be overwritten only after the drain has finished copying it.
    int w = ringWrite.load(std::memory_order_relaxed);
    for (int i = 0; i < count; ++i) {
        const VstEvent* e = list[i];
        if (!e || e->type != kVstMidiType)
            continue;
        int next = (w + 1) & (kMidiRingSize - 1);
        // One slot stays empty so that equal indices can mean an empty ring. With r at 0 and w at
        // 255, next is 0 and the ring counts as full. Entries already filled are still published;
        // this event and those after it are dropped.
        if (next == r) {
            ringWrite.store(w, std::memory_order_release);
            return 0;
        }
        const VstMidiEvent* m = reinterpret_cast<const VstMidiEvent*>(e);
        MidiRingEntry& slot = ring[w];
        std::memset(&slot, 0, sizeof slot);
        slot.type = kVstMidiType;
        slot.byteSize = (VstInt32)sizeof(MidiRingEntry);
        slot.deltaFrames = m->deltaFrames;
        std::memcpy(slot.midiData, m->midiData, 4);
        w = next;
    }
    // The index is published once, after the slots are filled. The release pairs with the acquire
    // in DrainMidiFrame, which therefore sees complete entries.
    ringWrite.store(w, std::memory_order_release);
    return 1;
}

int KovaEffect::QueuedMidiEvents() const
{
    int w = ringWrite.load(std::memory_order_acquire);
    int r = ringRead.load(std::memory_order_acquire);
    return (w - r) & (kMidiRingSize - 1);
}

void KovaEffect::MoveRingToPending(int r)
{
    const MidiRingEntry& slot = ring[r];
    // With the pending array full the event is dropped, but its ring slot is still freed;
    // otherwise the ring would stay blocked.
    if (pendingCount < kPendingCapacity) {
        PendingEvent& p = pending[pendingCount++];
        p.deltaFrames = slot.deltaFrames;
        std::memcpy(p.midiData, slot.midiData, 4);
    }
    ringRead.store((r + 1) & (kMidiRingSize - 1), std::memory_order_release);
}

// With pending counts of 5 and 3 and maxFrames 64, n falls to 4 and then 2. The counts become 3
// and 1, and the next DrainMidiFrame runs the second event. An event already due makes n 0. A
// non-empty ring also returns 0, since each of its events must leave in a frame of its own.
int KovaEffect::SkipQuietMidiFrames(int maxFrames)
{
    if (maxFrames <= 0 || ringRead.load(std::memory_order_relaxed) != ringWrite.load(std::memory_order_acquire))
        return 0;
    int n = maxFrames;
    // An event counting down from d runs at the d-th drain from now (the next one when d <= 1).
    for (int i = 0; i < pendingCount && n > 0; ++i)
        n = std::min(n, std::max(pending[i].deltaFrames, 1) - 1);
    if (n > 0)
        for (int i = 0; i < pendingCount; ++i)
            pending[i].deltaFrames -= n;
    return n;
}

// Runs due events in array order and closes the gaps in place. kept never passes i, so no unread
// entry is overwritten. Counts of 0 and 1 both run in this call.
void KovaEffect::RunPending()
{
    int kept = 0;
    int n = pendingCount;
    for (int i = 0; i < n; ++i) {
        PendingEvent e = pending[i];
        if (e.deltaFrames > 0)
            --e.deltaFrames;
        if (e.deltaFrames <= 0) {
            ExecuteMidiEvent(e.midiData);
        } else {
            pending[kept++] = e;
        }
    }
    pendingCount = kept;
}

bool KovaEffect::LoadFactoryBank(int resourceId)
{
    const void* data = nullptr;
    size_t size = 0;
    if (!KovaFindResource("PRESETS", resourceId, &data, &size))
        return false;
    return LoadFactoryBankImage(data, size);
}

bool KovaEffect::LoadFactoryBankImage(const void* data, size_t size)
{
    if (!data || size < (size_t)kFactoryHeaderSize)
        return false;
    const unsigned char* p = static_cast<const unsigned char*>(data);
    uint32_t magic = ReadBig32(p);
    // The magic may come in either byte order, but the fields after it are read as big-endian
    // only.
    if (magic != (uint32_t)cMagic && magic != ByteSwap32((uint32_t)cMagic))
        return false;
    if (ReadBig32(p + 8) != (uint32_t)chunkBankMagic)
        return false;
    if (ReadBig32(p + 12) != (uint32_t)id.version)
        return false;
    if (ReadBig32(p + 16) != (uint32_t)id.uniqueID)
        return false;
    uint32_t chunkSize = ReadBig32(p + 156);
    // The subtraction can't wrap, because size was checked against the header above. An image of
    // 200 bytes may declare a chunk of at most 40. The second limit keeps the cast to VstInt32
    // from turning negative.
    if (chunkSize > size - kFactoryHeaderSize || chunkSize > (uint32_t)INT32_MAX)
        return false;
    // setChunk may keep nothing of the data, but it gets a private, writable copy.
    std::vector<unsigned char> copy(p + kFactoryHeaderSize, p + kFactoryHeaderSize + chunkSize);
    return setChunk(copy.empty() ? nullptr : copy.data(), (VstInt32)chunkSize, false) != 0;
}

void KovaEffect::ReadBaseFolder()
{
    char buf[kBaseFolderSize] = {};
    KovaReadSharedBaseFolder(buf, sizeof buf);
    size_t n = strnlen(buf, sizeof buf - 1);
    if (n > 0 && (buf[n - 1] == '\\' || buf[n - 1] == '/'))
        buf[n - 1] = 0;
    CopyText(baseFolder, buf);
}

// Size 0 still allocates one byte, so the caller gets a real pointer. The next call refills the
// vector and may move it, which ends the life of the earlier pointer.
void* KovaEffect::ChunkBuffer(size_t size)
{
    chunk.assign(size ? size : 1, 0);
    return chunk.data();
}

AEffect* KovaPluginMain(audioMasterCallback host, AudioEffect* (*create)(audioMasterCallback))
{
    if (!host || !create)
        return nullptr;
    if (host(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0)
        return nullptr;
    AudioEffect* effect = nullptr;
    // No exception may cross the C entry point into the host, so a throwing constructor ends as a
    // null effect.
    try {
        effect = create(host);
    } catch (...) {
        effect = nullptr;
    }
    return effect ? effect->getAeffect() : nullptr;
}
