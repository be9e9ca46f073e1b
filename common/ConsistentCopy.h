// Values that several threads write without a lock and another copies as a whole (a chunk
// taken while the audio thread stores automated values). Each value is a relaxed atomic
// (SharedValue); every write is framed by a Writing scope; Read runs its copy again until no
// write began or was in progress while it ran, so the copy holds one state between two writes.
// Writers never wait; a reader waits only while writes go on.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

namespace kova {

class ConsistentCopy {
  public:
    class Writing {
      public:
        explicit Writing(ConsistentCopy& c) : c_(c)
        {
            c_.begun_.fetch_add(1, std::memory_order_relaxed);
            // A reader that sees any value stored after this also sees the count raised.
            std::atomic_thread_fence(std::memory_order_release);
        }
        ~Writing() { c_.ended_.fetch_add(1, std::memory_order_release); }
        Writing(const Writing&) = delete;
        Writing& operator=(const Writing&) = delete;

      private:
        ConsistentCopy& c_;
    };

    template <class Copy>
    void Read(Copy&& copy) const
    {
        for (int tries = 0;; ++tries) {
            // Ended before begun: equal counts mean no write was in progress at the first load.
            const uint32_t ended = ended_.load(std::memory_order_acquire);
            const uint32_t begun = begun_.load(std::memory_order_acquire);
            if (begun == ended) {
                copy();
                std::atomic_thread_fence(std::memory_order_acquire);
                if (begun_.load(std::memory_order_relaxed) == begun)
                    return;
            }
            if (tries >= 8)
                std::this_thread::yield();
        }
    }

  private:
    std::atomic<uint32_t> begun_{0};
    std::atomic<uint32_t> ended_{0};
};

} // namespace kova
