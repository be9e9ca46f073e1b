// Values that one thread writes and another reads without a lock: relaxed atomic access with
// the plain syntax of a float or an int. They order nothing; a hand-off that must be seen
// after another write uses its own atomic with release and acquire.
#pragma once

#include <atomic>
#include <cstdint>

namespace kova {

template <class T>
class SharedValue {
  public:
    SharedValue(T v = T()) : v_(v) {}
    SharedValue(const SharedValue& o) : v_(o.v_.load(std::memory_order_relaxed)) {}
    SharedValue& operator=(T v)
    {
        v_.store(v, std::memory_order_relaxed);
        return *this;
    }
    SharedValue& operator=(const SharedValue& o) { return *this = T(o); }
    operator T() const { return v_.load(std::memory_order_relaxed); }

  private:
    std::atomic<T> v_;
};

using SharedFloat = SharedValue<float>;
using SharedInt = SharedValue<int32_t>;

} // namespace kova
