// Work handed from HTTP threads to the one thread that runs the shared interpreter. A client that
// goes away takes its work back: work not yet begun never runs, and work already running finishes
// on its own while the HTTP thread is let go.
#pragma once
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace vkr {

class JobQueue {
 public:
  // Asked while work waits or runs; true once its client has gone. Called on the serving thread
  // too, just before the work would begin, so it must be safe from any thread.
  using Abandoned = std::function<bool()>;

  // Hands the work over and waits for its result. Gives nothing when the client went first (or
  // after Close). `work` must hold everything it uses: it may outlive this call.
  std::optional<std::string> Submit(std::function<std::string()> work, Abandoned abandoned) {
    auto job = std::make_shared<Job>();
    job->work = std::move(work);
    job->abandoned = abandoned;
    {
      std::lock_guard guard(lock_);
      if (closed_) return std::nullopt;
      jobs_.push_back(job);
    }
    ready_.notify_one();
    std::unique_lock guard(job->lock);
    for (;;) {
      if (job->done.wait_for(guard, kHangUpCheck, [&] { return job->state == State::kDone; })) {
        return std::move(job->result);
      }
      if (job->state == State::kDropped) return std::nullopt;
      if (abandoned()) {
        job->state = State::kDropped;  // a waiting job is skipped; a running one ends unheard
        return std::nullopt;
      }
    }
  }

  // Runs the handed work in arrival order until Close; gives up what is still waiting then.
  void Serve() {
    for (;;) {
      std::shared_ptr<Job> job;
      {
        std::unique_lock guard(lock_);
        ready_.wait(guard, [&] { return closed_ || !jobs_.empty(); });
        if (jobs_.empty()) return;
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      Run(*job);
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
  // How often a waiting HTTP thread looks whether its client is still there.
  static constexpr std::chrono::milliseconds kHangUpCheck{100};

  enum class State { kWaiting, kRunning, kDone, kDropped };
  struct Job {
    std::function<std::string()> work;
    Abandoned abandoned;
    std::mutex lock;
    std::condition_variable done;
    State state = State::kWaiting;
    std::string result;
  };

  // The client is asked under the job's lock: its HTTP thread cannot let the connection go
  // meanwhile, since it takes that lock to give the job up.
  static void Run(Job& job) {
    {
      std::lock_guard guard(job.lock);
      if (job.state == State::kDropped) return;
      if (job.abandoned()) {
        job.state = State::kDropped;
        return;
      }
      job.state = State::kRunning;
    }
    std::string result = job.work();
    {
      std::lock_guard guard(job.lock);
      if (job.state == State::kDropped) return;
      job.state = State::kDone;
      job.result = std::move(result);
    }
    job.done.notify_all();
  }

  std::mutex lock_;
  std::condition_variable ready_;
  std::deque<std::shared_ptr<Job>> jobs_;
  bool closed_ = false;
};

}  // namespace vkr
