// The audio thread's side of automation recording: a log of recorded moves per parameter that
// only the audio thread writes, in blocks of memory the GUI thread provides ahead (the audio
// thread never allocates), drained by the GUI thread, which owns every list of the parameter.
#pragma once

#include <atomic>
#include <cstdint>

// One recorded move. lane -1 is the song list, 0..15 a pattern's list; pass tells which play pass
// it belongs to (a pass ends where time goes back: the loop jump, a pattern restart).
struct CRecordEntry {
    int32_t lane = -1;
    uint32_t pass = 0;
    float time = 0.0f;
    float value = 0.0f;
};

struct CRecordBlock {
    static constexpr int32_t kEntries = 256;
    CRecordEntry entries[kEntries];
    std::atomic<int32_t> count{0};
    std::atomic<CRecordBlock*> next{nullptr};
};

// Single writer (the audio thread), single reader (the GUI thread).
class CRecordLog {
public:
    CRecordLog() = default;
    ~CRecordLog(); // no writer may be running (the owner is retired after the render block)
    CRecordLog(const CRecordLog&) = delete;
    CRecordLog& operator=(const CRecordLog&) = delete;

    // GUI thread: gives the log a block of its own ahead of its next move (while recording is
    // armed), so that many parameters starting at once do not all draw on the shared pool.
    void Reserve();

    enum class Result { Appended, NotLater, Lost };
    // Audio thread. A move not later than the last one of its lane in its pass is not logged
    // (NotLater); Lost when neither its reserve nor the pool had a block (counted, and the pool
    // grows).
    Result Append(const CRecordEntry& e);

    // GUI thread: hands every entry written so far to take, in order, and gives drained blocks
    // back to the pool. Returns the number of entries.
    template <typename F>
    int32_t Drain(F&& take)
    {
        if (!readBlock) {
            readBlock = head.load(std::memory_order_acquire);
            readIndex = 0;
            if (!readBlock)
                return 0;
        }
        int32_t taken = 0;
        for (;;) {
            int32_t n = readBlock->count.load(std::memory_order_acquire);
            for (; readIndex < n; ++readIndex, ++taken)
                take(readBlock->entries[readIndex]);
            if (readIndex < CRecordBlock::kEntries)
                return taken;
            CRecordBlock* next = readBlock->next.load(std::memory_order_acquire);
            if (!next)
                return taken; // full; the writer links the next one with its next move
            ReleaseBlock(readBlock);
            readBlock = next;
            readIndex = 0;
        }
    }

private:
    static void ReleaseBlock(CRecordBlock* block);

    // the block the GUI thread set aside for the writer
    std::atomic<CRecordBlock*> reserve{nullptr};
    // writer's side
    CRecordBlock* tail = nullptr;
    int32_t writeIndex = 0;
    static constexpr int kLanes = 17;
    float lastTime[kLanes] = {};
    uint32_t lastPass[kLanes] = {};
    bool hasLast[kLanes] = {};
    // reader's side
    std::atomic<CRecordBlock*> head{nullptr};
    CRecordBlock* readBlock = nullptr;
    int32_t readIndex = 0;
};

// The pool of empty blocks. GUI thread: keeps enough spare blocks for the audio thread (the 40 ms
// timer calls it through ServeAutomationRecording); more when moves were lost for want of one.
void TopUpRecordBlocks();
// Audio thread: a spare block, or null when the pool is empty.
CRecordBlock* TakeRecordBlock();
// Moves lost because the pool was empty (they are counted, and the pool grows).
uint64_t LostRecordedMoves();
// Frees the spare blocks (shutdown, tests).
void FreeRecordBlocks();
