/* Preloaded into the program by the end-to-end tests: stops the process
 * (SIGSTOP) half-way through its first large write to a regular file, so
 * that a test can signal it at a known point, while its output is being
 * written. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

ssize_t write(int fd, const void* buffer, size_t count) {
  static ssize_t (*next)(int, const void*, size_t);
  static int stopped;
  if (next == NULL)
    next = (ssize_t(*)(int, const void*, size_t))dlsym(RTLD_NEXT, "write");
  struct stat status;
  if (!stopped && count >= 65536 && fstat(fd, &status) == 0 &&
      S_ISREG(status.st_mode)) {
    stopped = 1;
    const ssize_t half = next(fd, buffer, count / 2);
    kill(getpid(), SIGSTOP);
    return half;
  }
  return next(fd, buffer, count);
}
