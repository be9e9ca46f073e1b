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

// What the rendering thread retires: a lock-free stack that the GUI thread takes whole.
struct FromRender {
    void* p;
    void (*del)(void*);
    FromRender* next;
};
std::atomic<FromRender*> fromRender{nullptr};

void FreeFromRender()
{
    FromRender* n = fromRender.exchange(nullptr);
    while (n) {
        FromRender* next = n->next;
        n->del(n->p);
        delete n;
        n = next;
    }
}

} // namespace

void RetireLater(void* p, void (*del)(void*))
{
    if (!p)
        return;
    CAudio* audio = GetAudio();
    if (audio && audio->OnRenderThread()) {
        FromRender* n = new FromRender{p, del, fromRender.load()};
        while (!fromRender.compare_exchange_weak(n->next, n)) {
        }
        return;
    }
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
    FreeFromRender();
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
    FreeFromRender();
    std::vector<Retired> bin;
    bin.swap(Bin());
    for (const Retired& item : bin)
        item.del(item.p);
}

size_t RetiredPending()
{
    size_t n = Bin().size();
    for (FromRender* f = fromRender.load(); f; f = f->next)
        ++n;
    return n;
}
