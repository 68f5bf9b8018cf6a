/* Preloaded into a dynamically linked build of the program by the
 * end-to-end tests, to catch it at a chosen point without timing luck.
 *
 * STOP_AT=read      stops the process (SIGSTOP) half-way through its first
 *                   large read from a regular file: the input being read;
 * STOP_AT=write     the same in its first large write to a regular file:
 *                   the output being made;
 * STOP_AT=handoff   after the first large part of the text has gone into
 *                   the clipboard helper's pipe;
 * STOP_AT=rename    just before the complete output, under its hidden name,
 *                   is renamed to its final one (rename or renameat).
 * A test then signals the stopped process and lets it go on.
 *
 * REFUSE_TMPFILE=1  makes opening an unnamed file (O_TMPFILE) fail as it
 *                   does on a file system without them.
 * SLOW_CREATE=MS    waits MS milliseconds after each file it creates
 *                   (O_CREAT | O_EXCL), as the next call does on a slow
 *                   file system (FUSE, a network): it widens the instant
 *                   between a file's creation and what the program does to
 *                   it next, in which parallel runs see it.
 * STALE_REOPEN=1    makes the first open for writing through /proc/self/fd
 *                   fail with ESTALE, as it does on FUSE when the file
 *                   looked at was removed meanwhile (another run put its
 *                   new .TXT in its place). */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

enum { kLarge = 65536 };

static int stopped;

static int StopsAt(const char* point) {
  const char* chosen = getenv("STOP_AT");
  return !stopped && chosen != NULL && strcmp(chosen, point) == 0;
}

static int IsRegularFile(int fd) {
  struct stat status;
  return fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
}

static int IsPipe(int fd) {
  struct stat status;
  return fstat(fd, &status) == 0 && S_ISFIFO(status.st_mode);
}

static void Stop(void) {
  stopped = 1;
  kill(getpid(), SIGSTOP);
}

ssize_t read(int fd, void* buffer, size_t count) {
  static ssize_t (*next)(int, void*, size_t);
  if (next == NULL)
    next = (ssize_t(*)(int, void*, size_t))dlsym(RTLD_NEXT, "read");
  if (count >= kLarge && StopsAt("read") && IsRegularFile(fd)) {
    const ssize_t half = next(fd, buffer, count / 2);
    Stop();
    return half;
  }
  return next(fd, buffer, count);
}

ssize_t write(int fd, const void* buffer, size_t count) {
  static ssize_t (*next)(int, const void*, size_t);
  if (next == NULL)
    next = (ssize_t(*)(int, const void*, size_t))dlsym(RTLD_NEXT, "write");
  if (count >= kLarge && StopsAt("write") && IsRegularFile(fd)) {
    const ssize_t half = next(fd, buffer, count / 2);
    Stop();
    return half;
  }
  const ssize_t put = next(fd, buffer, count);
  if (put > 0 && count >= kLarge && StopsAt("handoff") && IsPipe(fd)) Stop();
  return put;
}

int rename(const char* from, const char* to) {
  static int (*next)(const char*, const char*);
  if (next == NULL)
    next = (int (*)(const char*, const char*))dlsym(RTLD_NEXT, "rename");
  if (StopsAt("rename")) Stop();
  return next(from, to);
}

int renameat(int fromFolder, const char* from, int toFolder, const char* to) {
  static int (*next)(int, const char*, int, const char*);
  if (next == NULL)
    next = (int (*)(int, const char*, int, const char*))dlsym(RTLD_NEXT,
                                                              "renameat");
  if (StopsAt("rename")) Stop();
  return next(fromFolder, from, toFolder, to);
}

static int Refused(int flags) {
  const char* refuse = getenv("REFUSE_TMPFILE");
  if (refuse == NULL || (flags & O_TMPFILE) != O_TMPFILE) return 0;
  errno = EOPNOTSUPP;
  return 1;
}

static void SlowAfterCreating(int flags) {
  const char* slow = getenv("SLOW_CREATE");
  if (slow == NULL || (flags & (O_CREAT | O_EXCL)) != (O_CREAT | O_EXCL))
    return;
  const int errorBefore = errno;
  usleep((useconds_t)atoi(slow) * 1000);
  errno = errorBefore;
}

static int Stale(const char* path, int flags) {
  static int done;
  const char* stale = getenv("STALE_REOPEN");
  if (stale == NULL || done || (flags & O_ACCMODE) != O_WRONLY ||
      strncmp(path, "/proc/self/fd/", 14) != 0) {
    return 0;
  }
  done = 1;
  errno = ESTALE;
  return 1;
}

static int OpenVia(const char* name, int folder, const char* path, int flags,
                   mode_t mode) {
  if (Refused(flags) || Stale(path, flags)) return -1;
  int fd;
  if (strncmp(name, "openat", 6) != 0) { /* open, open64: no folder */
    int (*next)(const char*, int, ...) =
        (int (*)(const char*, int, ...))dlsym(RTLD_NEXT, name);
    fd = next(path, flags, mode);
  } else {
    int (*next)(int, const char*, int, ...) =
        (int (*)(int, const char*, int, ...))dlsym(RTLD_NEXT, name);
    fd = next(folder, path, flags, mode);
  }
  if (fd != -1) SlowAfterCreating(flags);
  return fd;
}

/* The mode is there only with O_CREAT or O_TMPFILE. */
#define MODE_ARGUMENT(flags, mode)     \
  mode_t mode = 0;                     \
  if (flags & (O_CREAT | O_TMPFILE)) { \
    va_list arguments;                 \
    va_start(arguments, flags);        \
    mode = va_arg(arguments, mode_t);  \
    va_end(arguments);                 \
  }

int open(const char* path, int flags, ...) {
  MODE_ARGUMENT(flags, mode)
  return OpenVia("open", AT_FDCWD, path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  MODE_ARGUMENT(flags, mode)
  return OpenVia("open64", AT_FDCWD, path, flags, mode);
}

int openat(int folder, const char* path, int flags, ...) {
  MODE_ARGUMENT(flags, mode)
  return OpenVia("openat", folder, path, flags, mode);
}

int openat64(int folder, const char* path, int flags, ...) {
  MODE_ARGUMENT(flags, mode)
  return OpenVia("openat64", folder, path, flags, mode);
}
