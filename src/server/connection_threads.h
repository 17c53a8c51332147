// The HTTP layer's threads: one per open connection, so a slow client holds only its own thread
// and never keeps another client waiting; threads stay for later connections once done.
#pragma once
#include <httplib.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace vkr {

class ConnectionThreads final : public httplib::TaskQueue {
 public:
  // Past this many connections served at once, new ones wait for a thread (each connection
  // ends within the read time-outs once its client stalls).
  static constexpr size_t kMaxThreads = 256;

  void enqueue(std::function<void()> serve) override {
    std::lock_guard guard(lock_);
    connections_.push_back(std::move(serve));
    if (connections_.size() > idle_ && threads_.size() < kMaxThreads) {
      threads_.emplace_back([this] { Work(); });
    } else {
      ready_.notify_one();
    }
  }

  void shutdown() override {
    {
      std::lock_guard guard(lock_);
      stopping_ = true;
    }
    ready_.notify_all();
    for (std::thread& t : threads_) t.join();
  }

 private:
  void Work() {
    std::unique_lock guard(lock_);
    for (;;) {
      ++idle_;
      ready_.wait(guard, [&] { return stopping_ || !connections_.empty(); });
      --idle_;
      if (connections_.empty()) return;
      std::function<void()> serve = std::move(connections_.front());
      connections_.pop_front();
      guard.unlock();
      serve();
      guard.lock();
    }
  }

  std::mutex lock_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> connections_;
  std::vector<std::thread> threads_;
  size_t idle_ = 0;
  bool stopping_ = false;
};

}  // namespace vkr
