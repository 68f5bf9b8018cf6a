// Work that runs on a thread of its own while the caller goes on.
#pragma once

#include <functional>
#include <memory>

namespace quill {

class BackgroundTask {
 public:
  // Starts `work`. Where the system gives no thread, the work waits and
  // runs in Wait() instead, on the caller's thread.
  explicit BackgroundTask(std::function<void()> work);
  // Waits for the work, as Wait() does.
  ~BackgroundTask();
  BackgroundTask(const BackgroundTask&) = delete;
  BackgroundTask& operator=(const BackgroundTask&) = delete;

  // Returns once the work has run to its end.
  void Wait();

 private:
  struct Thread;  // the platform's thread
  std::function<void()> work_;
  std::unique_ptr<Thread> thread_;  // null when the work has not started
  bool done_ = false;
};

}  // namespace quill
