// Lists that the GUI thread changes while the audio thread walks them.
//
// The one scheme of the whole host (every list the audio thread reads follows it):
//  - The audio thread only reads. It takes one snapshot per walk (`Items()`) and walks that.
//  - The GUI thread never edits a published vector in place. Each edit builds a new vector,
//    publishes it with one atomic pointer store, and hands the old vector (and any element it
//    removed) to RetireLater.
//  - Retired memory is freed only once the audio thread has finished the block that may still
//    read it: the engine's block serial has moved on, or no block is rendering at all
//    (CAudio::renderBusy clear). Without an engine nothing can be reading, so it is freed at once.
//    Blocks run one at a time, between CAudio::BeginRenderBlock and EndRenderBlock.
//  - Fields of an element (a note's length, a point's value) are single aligned 32-bit values and
//    may be written in place; a reader sees the old or the new value.
//  - Bigger structural changes (strips, plug-ins, a whole pattern set) use the render hold-off
//    (CRenderHoldOff in Audio.h) instead; under a hold-off a list may also be changed in place
//    (MutableHeldOff), which file readers use to build long lists cheaply.
//  - The audio thread may change a list too (the commit of recorded automation): what it retires
//    goes to the GUI thread through a lock-free hand-off and is freed there, where no reader of
//    the old list can be in the middle of a walk.
// Edits of one list come from one thread at a time.
#pragma once

#include <algorithm>
#include <atomic>
#include <iterator>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

// Frees p with del once no render block (and, for what the audio thread retires, no GUI code)
// can still read it.
void RetireLater(void* p, void (*del)(void*));
// Frees what can be freed now (the 40 ms timer calls it; RetireLater does too).
void CollectRetired();
// Frees everything still waiting, whatever the audio thread does (shutdown, tests).
void FreeAllRetired();
// Number of retired items not yet freed.
size_t RetiredPending();

template <typename T>
inline void RetireObject(T* p)
{
    if (p)
        RetireLater(p, [](void* q) { delete static_cast<T*>(q); });
}

// A list of owned elements, read by the audio thread, edited by the GUI thread.
template <typename T>
class CSwapList {
public:
    using Vector = std::vector<T*>;

    CSwapList() : current(new Vector) {}
    ~CSwapList()
    {
        Vector* v = current.load();
        for (T* item : *v)
            delete item;
        delete v;
    }
    CSwapList(const CSwapList&) = delete;
    CSwapList& operator=(const CSwapList&) = delete;

    // One consistent snapshot; valid until the end of the current render block. The audio
    // thread walks only such a snapshot: the helpers below each take a new one, which is fine on
    // the GUI thread (the only writer) but not for a walk on the audio thread.
    // Sequentially consistent, like renderBusy: a block that sets busy and then reads the list
    // either sees the new vector or is seen busy by the GUI that retires the old one.
    const Vector& Items() const { return *current.load(); }
    size_t size() const { return Items().size(); }
    bool empty() const { return Items().empty(); }
    T* operator[](size_t i) const { return Items()[i]; }
    typename Vector::const_iterator begin() const { return Items().begin(); }
    typename Vector::const_iterator end() const { return Items().end(); }
    T* front() const { return Items().front(); }
    T* back() const { return Items().back(); }

    // ---- edits (GUI thread, or the audio thread for lists only it changes at that time)
    void PushBack(T* item) { Insert(size(), item); }
    void Insert(size_t pos, T* item)
    {
        Vector* next = new Vector(Items());
        if (pos > next->size())
            pos = next->size();
        next->insert(next->begin() + (ptrdiff_t)pos, item);
        Publish(next);
    }
    // Takes the element out; the caller owns it (it must still not free it at once when it
    // was published: use RetireObject).
    T* Take(size_t pos)
    {
        const Vector& now = Items();
        if (pos >= now.size())
            return nullptr;
        Vector* next = new Vector(now);
        T* item = (*next)[pos];
        next->erase(next->begin() + (ptrdiff_t)pos);
        Publish(next);
        return item;
    }
    void Erase(size_t pos) { RetireObject(Take(pos)); }
    // Replaces the whole list; old elements that the new list does not hold are retired.
    void Assign(Vector items)
    {
        Vector gone = Items();
        Vector kept = items;
        std::sort(gone.begin(), gone.end());
        std::sort(kept.begin(), kept.end());
        Vector drop;
        std::set_difference(gone.begin(), gone.end(), kept.begin(), kept.end(), std::back_inserter(drop));
        Publish(new Vector(std::move(items)));
        for (T* item : drop)
            RetireObject(item);
    }
    void Clear() { Assign(Vector()); }
    // Any change by a function on a copy of the vector; elements it drops must be retired by it.
    template <typename F>
    void Edit(F&& change)
    {
        Vector* next = new Vector(Items());
        change(*next);
        Publish(next);
    }
    // In-place access for code that holds the render off or owns a list no engine sees yet.
    Vector& MutableHeldOff() { return *current.load(std::memory_order_relaxed); }

private:
    void Publish(Vector* next)
    {
        Vector* old = current.exchange(next);
        RetireObject(old);
    }

    std::atomic<Vector*> current;
};

// A bounded single-producer single-consumer hand-off; a new entry is dropped when it is full.
template <typename T, size_t N>
class CHandoffQueue {
public:
    bool Push(const T& v)
    {
        size_t w = writePos.load(std::memory_order_relaxed);
        size_t r = readPos.load(std::memory_order_acquire);
        if (w - r >= N)
            return false;
        slots[w % N] = v;
        writePos.store(w + 1, std::memory_order_release);
        return true;
    }
    bool Pop(T& v)
    {
        size_t r = readPos.load(std::memory_order_relaxed);
        size_t w = writePos.load(std::memory_order_acquire);
        if (r == w)
            return false;
        v = slots[r % N];
        readPos.store(r + 1, std::memory_order_release);
        return true;
    }
    size_t Count() const { return writePos.load() - readPos.load(); }

private:
    T slots[N] = {};
    std::atomic<size_t> writePos{0};
    std::atomic<size_t> readPos{0};
};
