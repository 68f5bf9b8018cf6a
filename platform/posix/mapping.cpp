#include "platform/posix/mapping.h"

#include <fcntl.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>

namespace quill::posix {
namespace {

// The guard of this thread's step, while one runs.
thread_local sigjmp_buf* activeGuard = nullptr;
thread_local const void* lastFault = nullptr;

void OnBusError(int signal, siginfo_t* info, void*) {
  if (activeGuard == nullptr) {
    // Not a guarded access: the default action, on the faulting access
    // repeated when this handler returns.
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    ::sigaction(signal, &defaultAction, nullptr);
    return;
  }
  lastFault = info->si_addr;
  siglongjmp(*activeGuard, 1);
}

}  // namespace

const unsigned char* MapForReading(int fd, std::size_t length) {
  void* view = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, 0);
  if (view == MAP_FAILED) return nullptr;
  // One request instead of a fault every few pages. Kernels before 5.14
  // refuse it; the pages are then brought in as they are first read. A
  // file cut short meanwhile also fails it; the read of the missing pages
  // reports that.
  ::madvise(view, length, MADV_POPULATE_READ);
  return static_cast<const unsigned char*>(view);
}

char* MapForWriting(int fd, std::size_t length, bool& storageMissing) {
  storageMissing = false;
  // A store into a page with no block behind it would fail as SIGBUS at
  // the store, far from any chance of a clean report; reserved first, the
  // blocks are there, and their absence is reported here.
  if (::fallocate(fd, 0, 0, static_cast<off_t>(length)) != 0) {
    storageMissing = errno == ENOSPC || errno == EDQUOT || errno == EFBIG;
    return nullptr;
  }
  void* view =
      ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (view == MAP_FAILED) {
    if (::ftruncate(fd, 0) != 0) storageMissing = true;
    return nullptr;
  }
  // The page cache's pages, faulted in by one request rather than one
  // fault per page as the text is stored. Kernels before 5.14 refuse it.
  ::madvise(view, length, MADV_POPULATE_WRITE);
  return static_cast<char*>(view);
}

void Unmap(const void* address, std::size_t length) {
  ::munmap(const_cast<void*>(address), length);
}

bool RunGuarded(const std::function<void()>& step, const void*& faultAddress) {
  struct sigaction action {
  }, previous{};
  action.sa_sigaction = OnBusError;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGBUS, &action, &previous);

  sigjmp_buf guard;
  volatile bool completed = false;
  if (sigsetjmp(guard, 1) == 0) {
    activeGuard = &guard;
    step();
    completed = true;
  }
  activeGuard = nullptr;
  ::sigaction(SIGBUS, &previous, nullptr);
  if (!completed) faultAddress = lastFault;
  return completed;
}

}  // namespace quill::posix
