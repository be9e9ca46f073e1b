/*
 * Passes recorded moves from the audio thread to the GUI thread through a linked chain of blocks,
 * without the writer allocating. Append fills the tail block, and Drain follows the chain from the
 * head and hands finished blocks to ReleaseBlock. New blocks come first from the log's own
 * reserve, then from a pool shared by the logs, which TopUpRecordBlocks must refill in advance.
 */
#include "host/engine/RecordLog.h"

#include "host/engine/SwapList.h"

namespace {

// GUI pushes, the audio thread pops.
CHandoffQueue<CRecordBlock*, 1024> g_spare;
std::atomic<uint64_t> g_lost{0};
std::atomic<uint64_t> g_taken{0};
uint64_t g_takenSeen = 0;     // GUI
uint64_t g_lostSeen = 0;      // GUI
size_t g_spareTarget = 16;    // GUI: 4096 moves between two timer ticks

} // namespace

CRecordLog::~CRecordLog()
{
    delete reserve.load(std::memory_order_acquire);
    // Drain frees or recycles the blocks it has passed but leaves head on the first one, so once
    // reading has begun the chain must be walked from readBlock.
    CRecordBlock* b = readBlock ? readBlock : head.load(std::memory_order_acquire);
    while (b) {
        CRecordBlock* next = b->next.load(std::memory_order_acquire);
        delete b;
        b = next;
    }
}

CRecordLog::Result CRecordLog::Append(const CRecordEntry& e)
{
    // The song list's lane -1 takes slot 0, and pattern 15 takes slot 16.
    int lane = e.lane + 1;
    if (lane < 0 || lane >= kLanes)
        return Result::NotLater;
    if (hasLast[lane] && lastPass[lane] == e.pass && !(e.time > lastTime[lane]))
        return Result::NotLater;
    if (!tail || writeIndex == CRecordBlock::kEntries) {
        CRecordBlock* b = reserve.exchange(nullptr, std::memory_order_acq_rel);
        if (!b)
            b = TakeRecordBlock();
        // The lane's last time is still unchanged here, so a lost move does not block later ones.
        if (!b)
            return Result::Lost;
        if (tail)
            tail->next.store(b, std::memory_order_release);
        else
            head.store(b, std::memory_order_release);
        tail = b;
        writeIndex = 0;
    }
    tail->entries[writeIndex] = e;
    ++writeIndex;
    // Publishes the entry: Drain reads count with acquire, so the entry must be written first.
    tail->count.store(writeIndex, std::memory_order_release);
    hasLast[lane] = true;
    lastPass[lane] = e.pass;
    lastTime[lane] = e.time;
    return Result::Appended;
}

void CRecordLog::Reserve()
{
    if (reserve.load(std::memory_order_acquire))
        return;
    CRecordBlock* b = new CRecordBlock;
    CRecordBlock* none = nullptr;
    if (!reserve.compare_exchange_strong(none, b, std::memory_order_acq_rel))
        delete b;
}

void CRecordLog::ReleaseBlock(CRecordBlock* block)
{
    // Back to the pool when it wants blocks, else freed.
    if (g_spare.Count() < g_spareTarget) {
        // A reused block must start empty and unlinked, or Drain would read its old entries.
        block->count.store(0, std::memory_order_relaxed);
        block->next.store(nullptr, std::memory_order_relaxed);
        if (g_spare.Push(block))
            return;
    }
    delete block;
}

void TopUpRecordBlocks()
{
    uint64_t lost = g_lost.load(std::memory_order_relaxed);
    uint64_t taken = g_taken.load(std::memory_order_relaxed);
    // Twice what the audio thread took since the last call, and more after a loss.
    size_t want = (size_t)(taken - g_takenSeen) * 2;
    if (lost != g_lostSeen)
        want = g_spareTarget * 2;
    g_takenSeen = taken;
    g_lostSeen = lost;
    // The target only grows: from 16, 40 blocks taken raise it to 80, while a loss alone gives 32.
    if (want > g_spareTarget)
        g_spareTarget = want < 1024 ? want : 1024;
    while (g_spare.Count() < g_spareTarget) {
        CRecordBlock* b = new CRecordBlock;
        if (!g_spare.Push(b)) {
            delete b;
            break;
        }
    }
}

CRecordBlock* TakeRecordBlock()
{
    CRecordBlock* b = nullptr;
    if (!g_spare.Pop(b)) {
        g_lost.fetch_add(1, std::memory_order_relaxed);
        return nullptr;
    }
    g_taken.fetch_add(1, std::memory_order_relaxed);
    return b;
}

uint64_t LostRecordedMoves()
{
    return g_lost.load(std::memory_order_relaxed);
}

void FreeRecordBlocks()
{
    CRecordBlock* b = nullptr;
    while (g_spare.Pop(b))
        delete b;
}
