// The user's folders that the Windows shell keeps, such as SendTo, and the
// folder the program itself was installed into.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace quill {

// Size of a path buffer, terminator included: the Windows path limit.
inline constexpr std::size_t kPathBufferSize = 260;

class SpecialFolders {
 public:
  virtual ~SpecialFolders() = default;

  // Writes the full path of the current user's SendTo folder into `buffer`
  // (kPathBufferSize bytes) as zero-terminated text in the system's ANSI
  // code page. The folder is looked up, never created. Returns false, with
  // `buffer` left as it was, when the path cannot be had.
  virtual bool FindSendToFolder(char* buffer) = 0;

  // The folder that holds the running program's own file, as the system
  // names it (Linux: through /proc/self/exe), with no separator at its
  // end; false when the system cannot say.
  virtual bool FindProgramFolder(std::string& folder) = 0;

  // Whether `path` names an existing file or folder.
  virtual bool Exists(const std::string& path) = 0;
};

std::unique_ptr<SpecialFolders> CreateSystemSpecialFolders();

// How a user of this system sends files to the tool from the desktop: on
// Windows a shortcut that the user puts into the SendTo folder, on Linux the
// file managers' entries that the installation brings.
enum class SendToRoute { kSendToShortcut, kFileManagerEntries };
#ifdef _WIN32
inline constexpr SendToRoute kSystemSendToRoute = SendToRoute::kSendToShortcut;
#else
inline constexpr SendToRoute kSystemSendToRoute =
    SendToRoute::kFileManagerEntries;
#endif

}  // namespace quill
