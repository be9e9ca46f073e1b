// The host's audio thread of a test: a thread that renders block after block until stopped.
#pragma once

#include <atomic>
#include <functional>
#include <thread>

class AudioLoop {
  public:
    // block(n) plays the n-th block.
    explicit AudioLoop(std::function<void(int)> block)
        : thread_([this, block] {
              for (int n = 0; !stop_.load(); ++n) {
                  block(n);
                  ++blocks_;
              }
          })
    {
    }
    ~AudioLoop() { Stop(); }
    AudioLoop(const AudioLoop&) = delete;
    AudioLoop& operator=(const AudioLoop&) = delete;

    // Lets a few blocks run past what the test did, then ends the thread.
    void Stop()
    {
        if (!thread_.joinable())
            return;
        const int seen = blocks_.load();
        while (blocks_.load() < seen + 3)
            std::this_thread::yield();
        stop_ = true;
        thread_.join();
    }

  private:
    std::atomic<bool> stop_{false};
    std::atomic<int> blocks_{0};
    std::thread thread_; // last: it starts once the counters exist
};
