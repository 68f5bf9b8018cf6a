#include "platform/linux/program_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

namespace quill::linux_sys {
namespace {

bool IsExecutableFile(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
         ::access(path.c_str(), X_OK) == 0;
}

// The folders searched: PATH, or the default path where PATH is not set, as
// execvp() does.
std::string SearchPath() {
  const char* path = std::getenv("PATH");
  return path != nullptr ? std::string(path) : DefaultPath();
}

}  // namespace

std::string DefaultPath() {
  const std::size_t size = ::confstr(_CS_PATH, nullptr, 0);
  if (size <= 1) return "/bin:/usr/bin";
  std::string path(size, '\0');
  ::confstr(_CS_PATH, path.data(), size);
  path.resize(size - 1);
  return path;
}

// Only absolute entries are searched. An empty entry, which the shell takes
// for the current folder, and a relative one name folders that depend on
// where the program runs: from a file manager that is the converted file's
// folder, where anyone who could put the file there could also put a
// program of the name looked for.
std::optional<std::string> FindOnPath(const std::string& program) {
  const std::string path = SearchPath();
  std::string_view rest(path);
  while (true) {
    const auto colon = rest.find(':');
    const std::string_view entry = rest.substr(0, colon);
    if (entry.starts_with('/')) {
      std::string candidate(entry);
      candidate.append(1, '/').append(program);
      if (IsExecutableFile(candidate)) return candidate;
    }
    if (colon == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(colon + 1);
  }
}

}  // namespace quill::linux_sys
