#include "platform/replacement.h"

#include <algorithm>

#include "platform/utf8.h"

namespace quill {
namespace {

// Enough of the name to tell whose file it is, short enough that the hidden
// name stays within the systems' limit of 255 units.
constexpr std::size_t kNameCut = 64;

constexpr char kLetters[] =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

constexpr std::string_view kHiddenEnd = ".part";

// `ascii` in the system's characters.
template <typename Char>
std::basic_string<Char> Spelled(std::string_view ascii) {
  return {ascii.begin(), ascii.end()};
}

// How much of `name` the hidden name keeps: at most kNameCut units, cut
// where a character ends. A file system that stores names as UTF-8 (Linux
// under Wine, Samba) refuses half a surrogate pair; on Linux a character's
// bytes stay whole, while a byte that starts none stands for itself.
std::size_t NameCut(std::string_view name) {
  std::size_t cut = 0;
  while (cut < name.size()) {
    const std::size_t length =
        std::max<std::size_t>(Utf8SequenceLength(name.substr(cut)), 1);
    if (cut + length > kNameCut) break;
    cut += length;
  }
  return cut;
}
std::size_t NameCut(std::wstring_view name) {
  if (name.size() <= kNameCut) return name.size();
  const auto last = static_cast<std::uint32_t>(name[kNameCut - 1]);
  const bool startsPair = last >= 0xD800 && last <= 0xDBFF;
  return startsPair ? kNameCut - 1 : kNameCut;
}

// What every hidden name of a file named `name` starts with.
template <typename Char>
std::basic_string<Char> HiddenPrefix(std::basic_string_view<Char> name) {
  std::basic_string<Char> prefix(1, Char('.'));
  prefix += name.substr(0, NameCut(name));
  prefix += Char('.');
  return prefix;
}

// Accepts the same characters as kLetters; the two must change together, or names made by
// HiddenName would go unrecognised.
template <typename Char>
bool IsLetterOrDigit(Char c) {
  return (c >= Char('a') && c <= Char('z')) ||
         (c >= Char('A') && c <= Char('Z')) ||
         (c >= Char('0') && c <= Char('9'));
}

}  // namespace

bool MayReplace(const ExistingFile& file, const FileIdentity* mustDiffer) {
  const bool planted =
      file.inStickyFolder && !file.ownedByRunner && !file.ownedByFolderOwner;
  return file.regular && file.namedByOwnName && !planted &&
         !(mustDiffer && file.identity == *mustDiffer);
}

bool MayPutInPlace(const Placement& placement) {
  return !placement.folderAppendOnly && !placement.folderImmutable &&
         !placement.oldFileFixed;
}

bool MayKeepOtherOwner(std::uint32_t umask) {
  constexpr std::uint32_t kOthersRead = 04;
  return (umask & kOthersRead) == 0;
}

std::optional<std::uint32_t> ReplacementMode(std::uint32_t oldMode,
                                             bool ownerKept, bool groupKept,
                                             bool hasAcl, bool oldOwnedByRunner,
                                             std::uint32_t umask) {
  constexpr std::uint32_t kSetUserId = 04000;
  constexpr std::uint32_t kSetGroupId = 02000;
  std::uint32_t mode = oldMode & 07777u;
  if (!ownerKept) mode &= ~kSetUserId;
  if (!groupKept) {
    if (hasAcl) return std::nullopt;
    // The group keeps a right only where everyone had it.
    mode &= ~(kSetGroupId | ((~mode & 07u) << 3));
  }
  if (!oldOwnedByRunner) mode &= ~(umask & 0777u);
  return mode;
}

template <typename Char>
std::basic_string<Char> HiddenName(
    std::basic_string_view<Char> name,
    std::span<const unsigned char, kHiddenRandomLength> random) {
  std::basic_string<Char> hidden = HiddenPrefix(name);
  // The - 1 leaves out the terminating zero, so the index stays within the 62 characters: byte 200
  // gives 14, the letter o.
  for (const unsigned char byte : random)
    hidden += Char(kLetters[byte % (sizeof kLetters - 1)]);
  hidden += Spelled<Char>(kHiddenEnd);
  return hidden;
}

template <typename Char>
bool IsHiddenNameOf(std::basic_string_view<Char> entry,
                    std::basic_string_view<Char> name) {
  const std::basic_string<Char> prefix = HiddenPrefix(name);
  const std::basic_string<Char> end = Spelled<Char>(kHiddenEnd);
  // The exact length keeps prefix and end from overlapping and leaves just the random part between
  // them; for "a.txt" it is 7 + 6 + 5 = 18.
  if (entry.size() != prefix.size() + kHiddenRandomLength + end.size() ||
      !entry.starts_with(prefix) || !entry.ends_with(end)) {
    return false;
  }
  const auto random = entry.substr(prefix.size(), kHiddenRandomLength);
  return std::all_of(random.begin(), random.end(), IsLetterOrDigit<Char>);
}

bool MayOpenLeftover(const Leftover& leftover) {
  return leftover.regular && leftover.ownedByRunner;
}

bool MayRemove(const Leftover& leftover) {
  return MayOpenLeftover(leftover) && !leftover.heldByLiveRun;
}

// The template bodies are in this file, so callers elsewhere link against the character types
// instantiated here.
template std::string HiddenName<char>(
    std::string_view, std::span<const unsigned char, kHiddenRandomLength>);
template std::wstring HiddenName<wchar_t>(
    std::wstring_view, std::span<const unsigned char, kHiddenRandomLength>);
template bool IsHiddenNameOf<char>(std::string_view, std::string_view);
template bool IsHiddenNameOf<wchar_t>(std::wstring_view, std::wstring_view);

}  // namespace quill
