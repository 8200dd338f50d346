// A counting semaphore with a maximum count, a timed wait and a way to wake
// waiters so that they re-check a condition of their own.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

class Semaphore {
 public:
  Semaphore(int initial, int maximum) : count_(initial), maximum_(maximum) {}

  enum class Wait { Acquired, TimedOut, Abandoned };

  // Takes one count, waiting at most `timeout`. While no count is free it
  // gives up (Abandoned) as soon as `abandon()` is true; that is checked
  // before waiting and after every wake-up (Release or Interrupt).
  template <class Abandon>
  Wait Acquire(std::chrono::nanoseconds timeout, Abandon abandon) {
    std::unique_lock lock(mutex_);
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      if (count_ > 0) {
        count_--;
        return Wait::Acquired;
      }
      if (abandon()) return Wait::Abandoned;
      if (changed_.wait_until(lock, deadline) == std::cv_status::timeout) {
        if (count_ > 0) {
          count_--;
          return Wait::Acquired;
        }
        return abandon() ? Wait::Abandoned : Wait::TimedOut;
      }
    }
  }

  // Adds one count; false (nothing changes) when it is at the maximum.
  bool Release() {
    {
      std::lock_guard lock(mutex_);
      if (count_ >= maximum_) return false;
      count_++;
    }
    changed_.notify_all();
    return true;
  }

  // Wakes every waiter to re-check its abandon condition.
  void Interrupt() {
    { std::lock_guard lock(mutex_); }
    changed_.notify_all();
  }

  int Count() {
    std::lock_guard lock(mutex_);
    return count_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int count_;
  int maximum_;
};
