// Values that one thread writes and another reads without a lock: relaxed atomic access with
// the plain syntax of a float or an int. They order nothing; a hand-off that must be seen
// after another write uses its own atomic with release and acquire.
#pragma once

#include <atomic>
#include <cstdint>

namespace kova {

class SharedFloat {
  public:
    SharedFloat(float v = 0.0f) : v_(v) {}
    SharedFloat(const SharedFloat& o) : v_(o.v_.load(std::memory_order_relaxed)) {}
    SharedFloat& operator=(float v)
    {
        v_.store(v, std::memory_order_relaxed);
        return *this;
    }
    SharedFloat& operator=(const SharedFloat& o) { return *this = float(o); }
    operator float() const { return v_.load(std::memory_order_relaxed); }

  private:
    std::atomic<float> v_;
};

class SharedInt {
  public:
    SharedInt(int32_t v = 0) : v_(v) {}
    SharedInt(const SharedInt& o) : v_(o.v_.load(std::memory_order_relaxed)) {}
    SharedInt& operator=(int32_t v)
    {
        v_.store(v, std::memory_order_relaxed);
        return *this;
    }
    SharedInt& operator=(const SharedInt& o) { return *this = int32_t(o); }
    operator int32_t() const { return v_.load(std::memory_order_relaxed); }

  private:
    std::atomic<int32_t> v_;
};

} // namespace kova
