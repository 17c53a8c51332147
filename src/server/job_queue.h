// Work handed from HTTP threads to the one thread that runs the shared interpreter.
#pragma once
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <string>

namespace vkr {

class JobQueue {
 public:
  // Hands the work over and waits for its result. After Close the work runs nowhere and the
  // result is empty.
  std::string Submit(std::function<std::string()> work) {
    std::packaged_task<std::string()> task(std::move(work));
    std::future<std::string> result = task.get_future();
    {
      std::lock_guard guard(lock_);
      if (closed_) return "";
      jobs_.push_back(std::move(task));
    }
    ready_.notify_one();
    return result.get();
  }

  // Runs the handed work in arrival order until Close; gives up what is still waiting then.
  void Serve() {
    for (;;) {
      std::packaged_task<std::string()> task;
      {
        std::unique_lock guard(lock_);
        ready_.wait(guard, [&] { return closed_ || !jobs_.empty(); });
        if (jobs_.empty()) return;
        task = std::move(jobs_.front());
        jobs_.pop_front();
      }
      task();
    }
  }

  // Ends Serve once the work already handed over is done.
  void Close() {
    {
      std::lock_guard guard(lock_);
      closed_ = true;
    }
    ready_.notify_all();
  }

 private:
  std::mutex lock_;
  std::condition_variable ready_;
  std::deque<std::packaged_task<std::string()>> jobs_;
  bool closed_ = false;
};

}  // namespace vkr
