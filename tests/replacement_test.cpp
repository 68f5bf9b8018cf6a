#include "platform/replacement.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using quill::ExistingFile;
using quill::FileIdentity;
using quill::Leftover;

// The pair differs only in the second number, so a comparison that looked at the first alone would
// take the two for one file.
constexpr FileIdentity kInput{7, 42};
constexpr FileIdentity kOther{7, 43};

TEST(ReplacementTest, OnlyARegularFileByItsOwnNameOtherThanTheInput) {
  struct Case {
    const char* what;
    ExistingFile file;
    // Null means there is no input to protect; the file must still be a regular one, as the device
    // row shows.
    const FileIdentity* mustDiffer;
    bool allowed;
  };
  const Case cases[] = {
      {"a regular file", {true, true, kOther}, &kInput, true},
      {"nothing to protect", {true, true, kInput}, nullptr, true},
      {"the input itself", {true, true, kInput}, &kInput, false},
      {"a folder", {false, true, kOther}, &kInput, false},
      {"a device or pipe", {false, true, kOther}, nullptr, false},
      {"another file's short name", {true, false, kOther}, &kInput, false},
      {"the input by a short name", {true, false, kInput}, &kInput, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(quill::MayReplace(c.file, c.mustDiffer), c.allowed) << c.what;
}

// A new file is made only where it could both take the old one's place
// and, should the run fail, be removed: otherwise it would stay for good.
TEST(ReplacementTest, ANewFileOnlyWhereItCouldBePutInPlaceAndRemoved) {
  struct Case {
    const char* what;
    quill::Placement placement;
    bool allowed;
  };
  const Case cases[] = {
      {"an ordinary folder", {}, true},
      {"an append-only folder", {.folderAppendOnly = true}, false},
      {"an immutable folder", {.folderImmutable = true}, false},
      {"an old file that may not be replaced", {.oldFileFixed = true}, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(quill::MayPutInPlace(c.placement), c.allowed) << c.what;
}

// In a sticky folder (like /tmp) anyone may plant a file named as the
// output, for a run of another user to write its text into.
TEST(ReplacementTest, InAStickyFolderOnlyTheRunnersOrTheFolderOwnersFile) {
  struct Case {
    const char* what;
    bool sticky;
    bool ownedByRunner;
    bool ownedByFolderOwner;
    bool allowed;
  };
  const Case cases[] = {
      {"a third user's, planted", true, false, false, false},
      {"the runner's own", true, true, false, true},
      {"the folder owner's", true, false, true, true},
      {"the runner's, who owns the folder", true, true, true, true},
      {"a third user's, not sticky", false, false, false, true},
  };
  for (const Case& c : cases) {
    const ExistingFile file = {.regular = true,
                               .namedByOwnName = true,
                               .identity = kOther,
                               .inStickyFolder = c.sticky,
                               .ownedByRunner = c.ownedByRunner,
                               .ownedByFolderOwner = c.ownedByFolderOwner};
    EXPECT_EQ(quill::MayReplace(file, &kInput), c.allowed) << c.what;
  }
}

// The replacement of another user's file stays theirs only when the runner
// lets everyone read what it creates.
TEST(ReplacementTest, AnotherUsersFileStaysTheirsOnlyWhereAllMayRead) {
  EXPECT_TRUE(quill::MayKeepOtherOwner(0022));
  EXPECT_TRUE(quill::MayKeepOtherOwner(0));
  EXPECT_TRUE(quill::MayKeepOtherOwner(0073));
  EXPECT_FALSE(quill::MayKeepOtherOwner(0077));
  EXPECT_FALSE(quill::MayKeepOtherOwner(0004));
  EXPECT_FALSE(quill::MayKeepOtherOwner(0027));
}

TEST(ReplacementTest, TheNewModeNeverGrantsMoreThanTheOld) {
  struct Case {
    std::uint32_t old;
    bool ownerKept;
    bool groupKept;
    bool hasAcl;
    std::optional<std::uint32_t> mode;
    bool oldOwnedByRunner = true;
    std::uint32_t umask = 077;
  };
  const Case cases[] = {
      {0640, true, true, false, 0640},
      {0100640, true, true, true, 0640},
      {04755, true, true, false, 04755},
      {04755, false, true, false, 0755},
      {02775, true, false, false, 0755},
      {0664, true, false, false, 0644},
      {0604, true, false, false, 0604},
      {0670, true, false, false, 0600},
      {0777, false, false, false, 0777},
      {0640, true, false, true, {}},
      {07771, false, false, false, 01711},
      // Another user's file: within what the runner's umask lets it grant.
      {0666, false, true, false, 0600, false, 077},
      {0666, true, true, false, 0644, false, 022},
      {0644, false, false, false, 0640, false, 027},
      {04755, false, true, false, 0700, false, 077},
      {0640, true, true, true, 0600, false, 077},
      {0600, false, true, false, 0600, false, 0},
  };
  for (const Case& c : cases) {
    const auto mode = quill::ReplacementMode(
        c.old, c.ownerKept, c.groupKept, c.hasAcl, c.oldOwnedByRunner, c.umask);
    EXPECT_EQ(mode, c.mode) << std::oct << c.old << " owner " << c.ownerKept
                            << " group " << c.groupKept << " umask " << c.umask;
    if (mode) {
      EXPECT_FALSE(quill::GrantsMore(*mode, c.old)) << std::oct << c.old;
    }
  }
}

// A replacement must not give any class of users a right that the old
// file's mode did not; losing one is allowed.
TEST(ReplacementTest, GrantsMoreWhenAnyClassGainsARight) {
  struct Case {
    std::uint32_t replacement;
    std::uint32_t old;
    bool more;
  };
  // A loss in one class does not offset a gain in another: 0640 for 0604 takes read from others
  // but gives it to the group, so it counts as more. Set-uid and sticky count as gains too.
  const Case cases[] = {
      {0644, 0644, false}, {0644, 0664, false}, {0644, 0755, false},
      {0600, 0700, false}, {0777, 0666, true},  {0777, 0646, true},
      {0644, 0604, true},  {0770, 0600, true},  {0640, 0604, true},
      {0700, 0600, true},  {04644, 0644, true}, {01644, 0644, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(quill::GrantsMore(c.replacement, c.old), c.more)
        << std::oct << c.replacement << " for " << c.old;
  }
}

// Picks the edges of the 62-character alphabet: 0 and 25 give a and z, 26 and 51 give A and Z, 61
// gives 9, and 62 wraps round to a.
constexpr unsigned char kRandom[quill::kHiddenRandomLength] = {0,  25, 26,
                                                               51, 61, 62};

TEST(ReplacementTest, TheHiddenNameIsOneSchemeInBothCharacterSets) {
  EXPECT_EQ(quill::HiddenName<char>("photo.TXT", kRandom),
            ".photo.TXT.azAZ9a.part");
  EXPECT_EQ(quill::HiddenName<wchar_t>(L"photo.TXT", kRandom),
            L".photo.TXT.azAZ9a.part");
  // Only the first 64 characters of a long name are kept.
  const std::string longName(100, 'n');
  EXPECT_EQ(quill::HiddenName<char>(longName, kRandom),
            "." + std::string(64, 'n') + ".azAZ9a.part");
  EXPECT_EQ(quill::HiddenName<wchar_t>(std::wstring(100, L'n'), kRandom),
            L"." + std::wstring(64, L'n') + L".azAZ9a.part");
}

// A character that would straddle the 64th unit is left out whole, so that
// the hidden name is a valid name where names are stored as UTF-8; the
// same cut recognises the hidden name later.
TEST(ReplacementTest, TheHiddenNameNeverSplitsACharacter) {
  struct Utf16Case {
    std::wstring name;
    std::size_t kept;
  };
  const std::wstring pair = {wchar_t(0xD83D), wchar_t(0xDE00)};  // U+1F600
  const Utf16Case utf16Cases[] = {
      {std::wstring(63, L'n') + pair + L".TXT", 63},  // pair at 64 and 65
      {std::wstring(62, L'n') + pair + L".TXT", 64},  // pair at 63 and 64
      {std::wstring(63, L'n') + L"\u00fc.TXT", 64},   // one unit at 64
      {std::wstring(63, L'n') + pair, 63},            // the name's end
  };
  for (const Utf16Case& c : utf16Cases) {
    const std::wstring hidden = quill::HiddenName<wchar_t>(c.name, kRandom);
    EXPECT_EQ(hidden, L"." + c.name.substr(0, c.kept) + L".azAZ9a.part")
        << c.name.size() << " units, " << c.kept << " kept";
    EXPECT_TRUE(quill::IsHiddenNameOf<wchar_t>(hidden, c.name));
  }
  struct Utf8Case {
    std::string name;
    std::size_t kept;
  };
  const Utf8Case utf8Cases[] = {
      {std::string(63, 'n') + "\xc3\xbc.TXT", 63},          // ü at 64 and 65
      {std::string(62, 'n') + "\xc3\xbc.TXT", 64},          // ü at 63 and 64
      {std::string(61, 'n') + "\xf0\x9f\x98\x80.TXT", 61},  // 4 bytes at 62
      {std::string(60, 'n') + "\xf0\x9f\x98\x80.TXT", 64},  // 4 bytes at 61
      // Bytes that start no character stand alone: the cut is at 64.
      {std::string(63, 'n') + "\xc3\xc3.TXT", 64},
      {std::string(63, 'n') + "\x9f\x98.TXT", 64},
  };
  for (const Utf8Case& c : utf8Cases) {
    const std::string hidden = quill::HiddenName<char>(c.name, kRandom);
    EXPECT_EQ(hidden, "." + c.name.substr(0, c.kept) + ".azAZ9a.part")
        << c.name.size() << " bytes, " << c.kept << " kept";
    EXPECT_TRUE(quill::IsHiddenNameOf<char>(hidden, c.name));
  }
}

TEST(ReplacementTest, OnlyOurOwnHiddenNamesAreRecognised) {
  struct Case {
    const char* entry;
    bool ours;
  };
  // Each refused row breaks one part of the pattern, such as the leading dot, the letter case, the
  // ending, or the six letters or digits.
  const Case cases[] = {
      {".out.TXT.k3J9aQ.part", true},    {".out.TXT.azAZ9a.part", true},
      {".other.TXT.k3J9aQ.part", false}, {".out.TXT.backup", false},
      {".out.TXT.k3J9-Q.part", false},   {".out.TXT.k3J9aQQ.part", false},
      {".out.TXT.k3J9a.part", false},    {".out.TXT.k3J9aQ.tmp", false},
      {".out.TXT.0000abcd.tmp", false},  {"out.TXT.k3J9aQ.part", false},
      {".OUT.TXT.k3J9aQ.part", false},   {"out.TXT", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(quill::IsHiddenNameOf<char>(c.entry, "out.TXT"), c.ours)
        << c.entry;
    const std::string entry = c.entry;
    EXPECT_EQ(quill::IsHiddenNameOf<wchar_t>(
                  std::wstring(entry.begin(), entry.end()), L"out.TXT"),
              c.ours)
        << c.entry;
  }
  // Recognition has to shorten the name as building does, or leftovers of long names would never
  // match.
  const std::string longName(100, 'n');
  EXPECT_TRUE(quill::IsHiddenNameOf<char>(
      quill::HiddenName<char>(longName, kRandom), longName));
}

TEST(ReplacementTest, OnlyAnUnheldLeftoverOfTheRunnersOwnGoes) {
  struct Case {
    const char* what;
    Leftover leftover;
    bool removed;
  };
  const Case cases[] = {
      {"abandoned", {true, true, false}, true},
      {"held by a live run", {true, true, true}, false},
      {"another user's", {true, false, false}, false},
      {"no regular file", {false, true, false}, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(quill::MayRemove(c.leftover), c.removed) << c.what;
}

// Decided from its name alone: opening another user's file could wait on
// their lease, and nothing of theirs is removed anyway.
TEST(ReplacementTest, OnlyTheRunnersOwnRegularLeftoverIsOpened) {
  EXPECT_TRUE(quill::MayOpenLeftover({.regular = true, .ownedByRunner = true}));
  EXPECT_FALSE(
      quill::MayOpenLeftover({.regular = true, .ownedByRunner = false}));
  EXPECT_FALSE(
      quill::MayOpenLeftover({.regular = false, .ownedByRunner = true}));
}

}  // namespace
