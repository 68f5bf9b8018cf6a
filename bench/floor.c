/* The floor of a conversion: the input and output that any run must do,
 * without the encoding. Reads <input> in 768 KiB blocks with read() and
 * writes 4/3 as many bytes per block (whole groups of 4, as the text has)
 * with write() to a new file <output>, or to standard output for "-".
 *   floor <input> <output>
 * Its two blocks lie on one huge page, faulted in by one request, as the
 * program's are: first touches of fresh 4 KiB pages, one fault each, cost
 * more on some virtual machines than the whole run of a small file.
 * No conversion can do less work than this; bench/end_to_end reports every
 * command as a multiple of its time. */
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

enum { kBlock = 768 * 1024, kText = kBlock / 3 * 4, kHugePage = 2 << 20 };

/* Both blocks, at the start of a huge page; null when memory is refused. */
static char* Blocks(void) {
  char* mapping = mmap(NULL, 2 * kHugePage, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping == MAP_FAILED) return NULL;
  char* start = (char*)(((uintptr_t)mapping + kHugePage - 1) &
                        ~(uintptr_t)(kHugePage - 1));
  madvise(start, kHugePage, MADV_HUGEPAGE);
  madvise(start, kHugePage, MADV_POPULATE_WRITE);
  return start;
}

static int WriteAll(int fd, const char* bytes, size_t count) {
  while (count > 0) {
    const ssize_t put = write(fd, bytes, count);
    if (put <= 0) return 0;
    bytes += put;
    count -= (size_t)put;
  }
  return 1;
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: floor <input> <output, or - for stdout>\n");
    return 2;
  }
  const int in = open(argv[1], O_RDONLY);
  const int out = strcmp(argv[2], "-") == 0
                      ? STDOUT_FILENO
                      : open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0666);
  char* input = Blocks();
  if (in == -1 || out == -1 || input == NULL) {
    perror("floor");
    return 1;
  }
  char* text = input + kBlock;
  memset(text, 'A', kText); /* as a text would be */
  ssize_t got;
  while ((got = read(in, input, kBlock)) > 0) {
    if (!WriteAll(out, text, ((size_t)got + 2) / 3 * 4)) {
      perror("floor");
      return 1;
    }
  }
  return got == 0 && close(out) == 0 ? 0 : 1;
}
