// Which file an output may replace, what its new file is called while it is
// written, and which files left by earlier runs a run may remove: decided
// here once, from facts that each system reads through the handle it
// already holds. The systems only gather the facts and act on the answer.
//
// While it is written, the new file is ".NAME.XXXXXX.part" beside the file
// it replaces (NAME that file's name cut to at most 64 code units where a
// character ends: a UTF-8 sequence or a surrogate pair is never split;
// XXXXXX random letters and digits). A run killed before its file has its final
// name may leave it so; the next run that writes the same file removes it when
// it is recognisably ours, owned by the user running, and held by no live run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/file.h"

namespace quill {

// What the system found at the output's path, through the handle it opened.
struct ExistingFile {
  bool regular = false;  // a regular file: no folder, device or pipe
  // The path's last component spells the file's own name, not the short
  // (8.3) alias by which a Windows path may reach an unrelated file.
  bool namedByOwnName = false;
  FileIdentity identity;
  // Its folder is sticky: anyone who may write there may add files, but only
  // their owner or the folder's may remove or rename them (like /tmp).
  // Windows folders never are.
  bool inStickyFolder = false;
  bool ownedByRunner = false;  // its owner is the user this run runs as
  bool ownedByFolderOwner = false;
};

// Whether `file` may be replaced; never the file of identity `mustDiffer`.
// In a sticky folder, never a file of a third user, planted there for the
// runner's text (what the system's fs.protected_regular refuses too).
bool MayReplace(const ExistingFile& file, const FileIdentity* mustDiffer);

// Whether a run with file-creation mask `umask` may leave the replacement
// of another user's file that user's: the runner's text is then given to
// them, so only where the runner lets everyone read what it creates.
bool MayKeepOtherOwner(std::uint32_t umask);

// The permission, set-id and sticky bits that the replacement of a file of
// mode `oldMode` gets, when the system let it keep the old owner
// (`ownerKept`) and group (`groupKept`), so that it grants nobody more than
// the old file did: without the old owner no set-user-id; another group
// gets only what everyone had, and no set-group-id. Nothing when that
// cannot be done: an ACL (`hasAcl`) says more about the group than the mode,
// and cannot be narrowed the same way. The replacement of another user's
// file (not `oldOwnedByRunner`) holds the runner's text where that user set
// the rights: it also grants nobody more than the runner's `umask` lets a
// new file grant.
std::optional<std::uint32_t> ReplacementMode(std::uint32_t oldMode,
                                             bool ownerKept, bool groupKept,
                                             bool hasAcl, bool oldOwnedByRunner,
                                             std::uint32_t umask);

// Whether a file of mode `replacement` gives some class of users (owner,
// group, others) a right, or carries a set-id or sticky bit, that a file of
// mode `old` does not.
constexpr bool GrantsMore(std::uint32_t replacement, std::uint32_t old) {
  return (replacement & ~old & 07777u) != 0;
}

// What the system found that decides whether a new file, once named in the
// folder, could take the old file's place or be removed again.
struct Placement {
  // Names may be added to the folder, but none renamed or removed (Linux:
  // chattr +a).
  bool folderAppendOnly = false;
  bool folderImmutable = false;  // nothing in the folder may change (+i)
  // The old file may be neither replaced nor removed (+i, +a).
  bool oldFileFixed = false;
};

// Whether a new file may be made at all: only where it could be put in
// place and, should the run fail, removed. Asked before it has a name, so
// that a run that could do neither leaves nothing behind.
bool MayPutInPlace(const Placement& placement);

// How many random bytes a hidden name takes.
inline constexpr std::size_t kHiddenRandomLength = 6;

// The hidden name of the new file that replaces the file named `name` (a
// name, no folder), its random part made of `random`. In the system's own
// characters: bytes on Linux, UTF-16 on Windows.
template <typename Char>
std::basic_string<Char> HiddenName(
    std::basic_string_view<Char> name,
    std::span<const unsigned char, kHiddenRandomLength> random);

// Whether `entry` is a hidden name that a run replacing `name` gives its
// new file.
template <typename Char>
bool IsHiddenNameOf(std::basic_string_view<Char> entry,
                    std::basic_string_view<Char> name);

// What the system found at a hidden name of ours, through a handle that
// does not follow links.
struct Leftover {
  bool regular = false;
  bool ownedByRunner = false;  // its owner is the user this run runs as
  bool heldByLiveRun = false;  // a running conversion still has it
};

// Whether a run may open the leftover to learn whether a live run holds it,
// from what its name shows (`heldByLiveRun` unknown yet): only a regular
// file of the runner's own. Opening another user's file could wait on their
// lease or FIFO, and it is never removed, whoever runs.
bool MayOpenLeftover(const Leftover& leftover);

// Whether a run may remove the leftover: one that no run owns any more, of
// a user who may see its text.
bool MayRemove(const Leftover& leftover);

}  // namespace quill
