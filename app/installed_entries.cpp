/*
 * Works out the share folder from the text of the program folder's path, then accepts it only if
 * one sample file per file manager exists below it.
 */
#include "app/installed_entries.h"

#include <string_view>

namespace quill {
namespace {

// One file of each file manager's entries, as below share/.
constexpr const char* kEntryFiles[] = {
    "/Thunar/sendto/quillverantix.desktop",
    "/kio/servicemenus/quillverantix.desktop",
    "/nemo/actions/quillverantix.nemo_action",
    "/quillverantix/nautilus-script",
};

}  // namespace

std::optional<std::string> InstalledShare(SpecialFolders& folders,
                                          const std::string& programFolder) {
  constexpr std::string_view kBin = "/bin";
  if (!programFolder.ends_with(kBin)) return std::nullopt;
  // "/usr/bin" gives "/usr/share" and "/bin" gives "/share"; "/usr/bin/", with its trailing slash,
  // was already turned away above.
  const std::string share =
      programFolder.substr(0, programFolder.size() - kBin.size()) + "/share";
  for (const char* entry : kEntryFiles) {
    if (!folders.Exists(share + entry)) return std::nullopt;
  }
  return share;
}

}  // namespace quill
