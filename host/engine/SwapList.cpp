#include "host/engine/SwapList.h"

#include "host/engine/Audio.h"

namespace {

struct Retired {
    void* p;
    void (*del)(void*);
    uint32_t serial; // the engine's block serial when it was retired
};

std::vector<Retired>& Bin()
{
    static std::vector<Retired> bin;
    return bin;
}

// True when no render block that began before the item was retired can still be running.
bool Releasable(const CAudio* audio, const Retired& item)
{
    if (!audio)
        return true;
    return audio->blockSerial.load() != item.serial || audio->renderBusy.load() == 0;
}

} // namespace

void RetireLater(void* p, void (*del)(void*))
{
    if (!p)
        return;
    CAudio* audio = GetAudio();
    if (!audio || audio->renderBusy.load() == 0) {
        // No block is reading now, and any block that starts sees the published list.
        del(p);
    } else {
        Bin().push_back({p, del, audio->blockSerial.load()});
    }
    if (Bin().size() > 64)
        CollectRetired();
}

void CollectRetired()
{
    std::vector<Retired>& bin = Bin();
    const CAudio* audio = GetAudio();
    size_t kept = 0;
    for (size_t i = 0; i < bin.size(); ++i) {
        if (Releasable(audio, bin[i]))
            bin[i].del(bin[i].p);
        else
            bin[kept++] = bin[i];
    }
    bin.resize(kept);
}

void FreeAllRetired()
{
    std::vector<Retired> bin;
    bin.swap(Bin());
    for (const Retired& item : bin)
        item.del(item.p);
}

size_t RetiredPending()
{
    return Bin().size();
}
