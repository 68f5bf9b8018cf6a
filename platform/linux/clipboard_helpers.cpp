#include "platform/linux/clipboard_helpers.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string_view>

namespace quill::linux_sys {
namespace {

// The helpers, in the order they are tried: wl-copy under Wayland, xclip
// or xsel under X11. Each reads the text on its standard input and leaves a
// process behind that serves the selection.
struct HelperKind {
  const char* session;  // the variable that names its display
  const char* program;
  std::vector<std::string> arguments;
  const char* package;  // that installs it
};

const HelperKind kHelperKinds[] = {
    {"WAYLAND_DISPLAY", "wl-copy", {"--type", "text/plain"}, "wl-clipboard"},
    {"DISPLAY", "xclip", {"-selection", "clipboard", "-in"}, "xclip"},
    {"DISPLAY", "xsel", {"--clipboard", "--input"}, "xsel"},
};

bool IsSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

bool IsExecutableFile(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
         ::access(path.c_str(), X_OK) == 0;
}

// The system's default search path, which execvp() uses where PATH is not
// set.
std::string DefaultPath() {
  const std::size_t size = ::confstr(_CS_PATH, nullptr, 0);
  if (size <= 1) return "/bin:/usr/bin";
  std::string path(size, '\0');
  ::confstr(_CS_PATH, path.data(), size);
  path.resize(size - 1);
  return path;
}

// The folders searched for a helper: PATH, or the default path where PATH is
// not set, as execvp() does.
std::string SearchPath() {
  const char* path = std::getenv("PATH");
  return path != nullptr ? std::string(path) : DefaultPath();
}

// Only absolute entries are searched. An empty entry, which the shell takes
// for the current folder, and a relative one name folders that depend on
// where the program runs: from a file manager that is the converted file's
// folder, where anyone who could put the file there could also put a
// program of a helper's name.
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

}  // namespace

std::vector<Helper> FindHelpers() {
  std::vector<Helper> helpers;
  for (const HelperKind& kind : kHelperKinds) {
    if (!IsSet(kind.session)) continue;
    if (auto path = FindOnPath(kind.program)) {
      Helper helper{kind.program, {*path}};
      helper.command.insert(helper.command.end(), kind.arguments.begin(),
                            kind.arguments.end());
      helpers.push_back(std::move(helper));
    }
  }
  return helpers;
}

ClipboardFailure SessionFailure() {
  ClipboardFailure failure;
  failure.noSession = true;
  for (const HelperKind& kind : kHelperKinds) {
    if (!IsSet(kind.session)) continue;
    failure.noSession = false;
    auto& packages = failure.packages;
    if (std::find(packages.begin(), packages.end(), kind.package) ==
        packages.end())
      packages.push_back(kind.package);
  }
  if (std::getenv("PATH") == nullptr) failure.defaultPath = DefaultPath();
  return failure;
}

}  // namespace quill::linux_sys
