/*
 * Holds samples in a table of segments that are allocated when first needed and do not move
 * afterwards, so readers can index it while a loader adds to it. Writers take appendLock and
 * publish in a fixed order: segment, entry, count. A sample swapped out goes to a list freed with
 * the pool, so pointers to it stay valid until then. The file reader at the end delivers a whole
 * file or nothing.
 */
#include "plugins/drums/SamplePool.h"

#include <cstdio>
#include <cstring>

SamplePool::~SamplePool()
{
    int n = count.load();
    // Frees only the samples still in the table; those swapped out belong to the replaced list,
    // which frees them itself.
    for (int s = 0; s < kSegments; ++s) {
        Entry* seg = segments[s].load();
        if (!seg)
            continue;
        for (int i = 0; i < kSegmentSize && s * kSegmentSize + i < n; ++i)
            delete seg[i].load();
        delete[] seg;
    }
}

int SamplePool::Find(const char* name) const
{
    if (!name)
        return -1;
    // Newest first: if two entries share a name, the higher index wins.
    for (int i = Count() - 1; i >= 0; --i) {
        const CSample* s = Get(i);
        if (s && std::strncmp(s->name, name, sizeof s->name) == 0)
            return i;
    }
    return -1;
}

int SamplePool::Append(std::unique_ptr<CSample> sample)
{
    if (!sample)
        return -1;
    std::lock_guard<std::mutex> hold(appendLock);
    int n = count.load(std::memory_order_relaxed);
    if (n >= kCapacity)
        return -1;
    // Entry 300 lies in segment 1, slot 44.
    std::atomic<Entry*>& slot = segments[n / kSegmentSize];
    Entry* seg = slot.load(std::memory_order_relaxed);
    if (!seg) {
        seg = new Entry[kSegmentSize]();
        slot.store(seg, std::memory_order_release);
    }
    seg[n % kSegmentSize].store(sample.release(), std::memory_order_release);
    // The count goes last: a reader that sees n + 1 also sees the segment and the entry stored
    // before it.
    count.store(n + 1, std::memory_order_release);
    return n;
}

bool SamplePool::Replace(int index, std::unique_ptr<CSample> sample)
{
    if (!sample)
        return false;
    std::lock_guard<std::mutex> hold(appendLock);
    if (index < 0 || index >= count.load(std::memory_order_relaxed))
        return false;
    replaced.emplace_back(); // room first: the swap below cannot fail half way
    Entry& entry = segments[index / kSegmentSize].load(std::memory_order_relaxed)[index % kSegmentSize];
    replaced.back().reset(entry.exchange(sample.release(), std::memory_order_acq_rel));
    return true;
}

SampleFileSource::Result StdSampleFileSource::ReadWhole(const char* path, std::vector<uint8_t>& bytes)
{
    bytes.clear();
    if (!path || !*path)
        return kOpenFailed;
    FILE* f = std::fopen(path, "rb");
    if (!f)
        return kOpenFailed;
    Result result = kOk;
    try {
        uint8_t buf[65536];
        for (;;) {
            size_t n = std::fread(buf, 1, sizeof buf, f);
            if (n == 0)
                break;
            if ((uint64_t)bytes.size() + n > kMaxFileBytes) {
                result = kReadFailed;
                break;
            }
            bytes.insert(bytes.end(), buf, buf + n);
        }
        if (std::ferror(f))
            result = kReadFailed;
    } catch (const std::bad_alloc&) {
        // Running out of memory counts as a failed read, and the file is still closed below.
        result = kReadFailed;
    }
    std::fclose(f);
    if (result != kOk)
        bytes.clear();
    return result;
}
