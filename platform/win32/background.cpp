/*
 * Runs one function on its own thread, or inside Wait() on the caller's thread when none could be
 * created; the destructor waits too.
 */
#include "platform/background.h"

#include <windows.h>

namespace quill {

struct BackgroundTask::Thread {
  HANDLE handle;
};

namespace {

DWORD WINAPI RunWork(void* work) {
  (*static_cast<std::function<void()>*>(work))();
  return 0;
}

}  // namespace

BackgroundTask::BackgroundTask(std::function<void()> work)
    : work_(std::move(work)) {
  // The thread works on work_ itself, not a copy, so the object must outlive it.
  const HANDLE handle = CreateThread(nullptr, 0, RunWork, &work_, 0, nullptr);
  if (handle != nullptr) thread_ = std::make_unique<Thread>(Thread{handle});
}

BackgroundTask::~BackgroundTask() { Wait(); }

void BackgroundTask::Wait() {
  if (done_) return;
  done_ = true;
  if (thread_) {
    WaitForSingleObject(thread_->handle, INFINITE);
    CloseHandle(thread_->handle);
  } else {
    work_();
  }
}

}  // namespace quill
