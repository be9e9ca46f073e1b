/*
 * Converts loop programs to and from one block of bytes: a header with big-endian numbers, a key
 * table, then for each program its name and entries, with little-endian floats and a list of
 * onsets whose length varies. ParseLoopBank walks it through CReader, whose bounds checks turn a
 * short block into a failure, and a failure leaves every slot at its defaults. BuildLoopBank
 * writes the fields in the order ParseSlot reads them, so the two must change together.
 */
#include "host/engine/LoopBank.h"

#include <cmath>
#include <cstring>

#include "common/BoundedText.h"

namespace {

const float kDefaultParams[kLoopParams] = {0.768621802f, 0.5f, 0.0f, 0.3334f, 0.0f, 0.5f, 0.5f, 0.0f, 1.0f, 0.0f, 0.0f};

class CReader {
public:
    CReader(const uint8_t* d, size_t n) : data(d), size(n) {}
    bool Take(void* out, size_t n)
    {
        // pos never passes size, so the subtraction cannot wrap, whereas pos + n could overflow
        // for a huge n.
        if (n > size - pos)
            return false;
        std::memcpy(out, data + pos, n);
        pos += n;
        return true;
    }
    bool Skip(size_t n)
    {
        if (n > size - pos)
            return false;
        pos += n;
        return true;
    }
    bool Float(float& out)
    {
        uint8_t b[4];
        if (!Take(b, 4))
            return false;
        // Assembled low byte first and then copied as bits: 00 00 80 3F gives 1.0 on any byte
        // order.
        uint32_t v = (uint32_t)b[0] | ((uint32_t)b[1] << 8) | ((uint32_t)b[2] << 16) | ((uint32_t)b[3] << 24);
        std::memcpy(&out, &v, 4);
        return true;
    }
    size_t Left() const { return size - pos; }

private:
    const uint8_t* data;
    size_t size;
    size_t pos = 0;
};

void PutFloat(std::vector<uint8_t>& out, float f)
{
    uint32_t v;
    std::memcpy(&v, &f, 4);
    for (int i = 0; i < 4; ++i)
        out.push_back((uint8_t)(v >> (8 * i)));
}

void PutBig(uint8_t* p, uint32_t v)
{
    p[0] = (uint8_t)(v >> 24);
    p[1] = (uint8_t)(v >> 16);
    p[2] = (uint8_t)(v >> 8);
    p[3] = (uint8_t)v;
}

uint32_t GetBig(const uint8_t* p)
{
    return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | p[3];
}

bool ParseSlot(CReader& in, CLoopSlot& slot)
{
    if (!in.Take(slot.name, kLoopProgramName))
        return false;
    // The stored name need not be terminated, so its last byte is forced to zero; the paths get
    // the same treatment.
    slot.name[kLoopProgramName - 1] = 0;
    for (int e = 0; e < kLoopEntries; ++e) {
        if (!in.Take(slot.paths[e], kLoopPath))
            return false;
        slot.paths[e][kLoopPath - 1] = 0;
        for (int p = 0; p < kLoopParams; ++p)
            if (!in.Float(slot.params[p][e]))
                return false;
        float count = 0.0f;
        // The eight floats skipped here are the ones BuildLoopBank writes as zeros.
        if (!in.Float(slot.rootKeys[e]) || !in.Float(slot.tempos[e]) || !in.Float(slot.kinds[e]) || !in.Skip(8 * 4) ||
            !in.Float(count))
            return false;
        // The count must be a whole number of floats that are really there.
        if (!(count >= 0.0f) || !std::isfinite(count) || (double)std::trunc(count) > (double)(in.Left() / 4))
            return false;
        // The cast truncates as the check did, so 3.7 reads 3 onsets. The check also bounds the
        // allocation by the bytes left and lets the loop ignore Float's result.
        size_t n = (size_t)count;
        slot.onsets[e].resize(n);
        for (size_t k = 0; k < n; ++k)
            in.Float(slot.onsets[e][k]);
    }
    return true;
}

} // namespace

CLoopSlot::CLoopSlot()
{
    SetDefault();
}

void CLoopSlot::SetDefaultEntry(int e)
{
    if (e < 0 || e >= kLoopEntries)
        return;
    paths[e][0] = 0;
    std::memset(paths[e], 0, kLoopPath);
    for (int p = 0; p < kLoopParams; ++p)
        params[p][e] = kDefaultParams[p];
    // Entries get consecutive keys from 36, so entry 5 has 41.
    rootKeys[e] = (float)(36 + e);
    tempos[e] = 120.0f;
    kinds[e] = 1.0f;
    onsets[e].clear();
}

void CLoopSlot::SetDefault()
{
    for (int e = 0; e < kLoopEntries; ++e)
        SetDefaultEntry(e);
    std::memset(name, 0, sizeof name);
    CopyText(name, "-");
}

LoopBankRead ParseLoopBank(const uint8_t* data, size_t size, CLoopSlot* slots)
{
    // Done before the checks, so even a null or foreign block leaves usable slots.
    for (int i = 0; i < kLoopPrograms; ++i)
        slots[i].SetDefault();
    if (!data || size < kLoopBankHeader + kLoopKeyTable || std::memcmp(data, "CcnK", 4) != 0 ||
        std::memcmp(data + 8, "FBCh", 4) != 0 || std::memcmp(data + 16, "p0g8", 4) != 0)
        return LoopBankRead::Invalid;
    uint32_t chunk = GetBig(data + 156);
    // kLoopChunkBase is the size with no onsets at all, so less cannot hold every program. Bytes
    // after the chunk are ignored.
    if (chunk < kLoopChunkBase || chunk > size - kLoopBankHeader)
        return LoopBankRead::Invalid;
    CReader in(data + kLoopBankHeader, chunk);
    in.Skip(kLoopKeyTable);
    for (int i = 0; i < kLoopPrograms; ++i) {
        if (!ParseSlot(in, slots[i])) {
            // The slots read before the failure are reset too, so a caller never gets half a bank.
            for (int k = 0; k < kLoopPrograms; ++k)
                slots[k].SetDefault();
            return LoopBankRead::Invalid;
        }
    }
    return LoopBankRead::Read;
}

std::vector<uint8_t> BuildLoopBank(const CLoopSlot* slots)
{
    size_t onsets = 0;
    for (int i = 0; i < kLoopPrograms; ++i)
        for (int e = 0; e < kLoopEntries; ++e)
            onsets += slots[i].onsets[e].size();
    // Each onset adds one 4-byte float, so 10 onsets add 40 bytes to the base.
    const size_t chunk = kLoopChunkBase + 4 * onsets;
    std::vector<uint8_t> out(kLoopBankHeader, 0);
    out.reserve(kLoopBankHeader + chunk);
    std::memcpy(out.data(), "CcnK", 4);
    std::memcpy(out.data() + 8, "FBCh", 4);
    PutBig(out.data() + 12, 1);
    std::memcpy(out.data() + 16, "p0g8", 4);
    PutBig(out.data() + 20, 1);
    PutBig(out.data() + 24, kLoopPrograms);
    PutBig(out.data() + 156, (uint32_t)chunk);
    // Writes the keys 36 to 51; ParseLoopBank skips this table.
    for (int k = 0; k < 16; ++k)
        PutFloat(out, 36.0f + (float)k);
    for (int i = 0; i < kLoopPrograms; ++i) {
        const CLoopSlot& s = slots[i];
        // Copying through a zeroed array keeps the field at its fixed width and leaves no old
        // bytes after the terminator.
        char name[kLoopProgramName] = {};
        CopyText(name, s.name);
        out.insert(out.end(), name, name + kLoopProgramName);
        for (int e = 0; e < kLoopEntries; ++e) {
            char path[kLoopPath] = {};
            CopyText(path, s.paths[e]);
            out.insert(out.end(), path, path + kLoopPath);
            for (int p = 0; p < kLoopParams; ++p)
                PutFloat(out, s.params[p][e]);
            PutFloat(out, s.rootKeys[e]);
            PutFloat(out, s.tempos[e]);
            PutFloat(out, s.kinds[e]);
            for (int r = 0; r < 8; ++r)
                PutFloat(out, 0.0f);
            // The count goes before its values because ParseSlot needs it to size the list.
            PutFloat(out, (float)s.onsets[e].size());
            for (float f : s.onsets[e])
                PutFloat(out, f);
        }
    }
    return out;
}
