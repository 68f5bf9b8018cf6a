#include "platform/linux/clipboard_helpers.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "platform/linux/program_path.h"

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
