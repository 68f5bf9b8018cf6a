/*
 * Runs one piece of work on its own thread or, where none could be created, inside the first
 * Wait(), which the destructor also calls.
 */
#include "platform/background.h"

#include <pthread.h>

namespace quill {

struct BackgroundTask::Thread {
  pthread_t id;
};

namespace {

void* RunWork(void* work) {
  (*static_cast<std::function<void()>*>(work))();
  return nullptr;
}

}  // namespace

BackgroundTask::BackgroundTask(std::function<void()> work)
    : work_(std::move(work)) {
  auto thread = std::make_unique<Thread>();
  // The thread uses work_ in place, so the object must outlive it.
  if (pthread_create(&thread->id, nullptr, RunWork, &work_) == 0)
    thread_ = std::move(thread);
}

BackgroundTask::~BackgroundTask() { Wait(); }

void BackgroundTask::Wait() {
  if (done_) return;
  done_ = true;
  if (thread_) {
    pthread_join(thread_->id, nullptr);
  } else {
    work_();
  }
}

}  // namespace quill
