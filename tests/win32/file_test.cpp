#include "platform/file.h"

#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which it needs.
#include <winioctl.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/win32/own_name.h"
#include "platform/win32/unix_mode.h"
#include "scoped_handle.h"
#include "temp_folder.h"

namespace {

using quill::CFile;
using quill::CFileException;
using quill::testing::ScopedHandle;
using quill::testing::TempFolder;

constexpr unsigned kOutputMode = CFile::modeCreate | CFile::modeWrite;

// Opens `path` as another program would, with the given share mode.
HANDLE OpenElsewhere(const std::string& path, DWORD access, DWORD share) {
  return CreateFileA(path.c_str(), access, share, nullptr, OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

TEST(Win32FileTest, RefusesADeviceOrAPipeAsInput) {
  // A named pipe with a waiting server: the client end opens fine as a
  // handle, but it is no disk file.
  const std::string pipe =
      "\\\\.\\pipe\\quill-test-" + std::to_string(GetCurrentProcessId());
  ScopedHandle server(CreateNamedPipeA(pipe.c_str(), PIPE_ACCESS_OUTBOUND,
                                       PIPE_TYPE_BYTE, 1, 0, 0, 0, nullptr));
  ASSERT_TRUE(server.IsValid());

  for (const std::string& path : {std::string("NUL"), pipe}) {
    auto file = quill::CreateSystemFile();
    EXPECT_FALSE(file->Open(path, CFile::modeRead)) << path;
  }
}

TEST(Win32FileTest, InputIsNotSharedWithOtherHandles) {
  TempFolder folder;
  const auto path = folder.Write("held.bin", "data");
  auto file = quill::CreateSystemFile();
  {
    // Held by someone else with no sharing: our open must fail.
    ScopedHandle other(OpenElsewhere(path, GENERIC_READ, 0));
    ASSERT_TRUE(other.IsValid());
    EXPECT_FALSE(file->Open(path, CFile::modeRead));
    EXPECT_EQ(GetLastError(), DWORD{ERROR_SHARING_VIOLATION});
    EXPECT_EQ(file->OpenFailure(),
              quill::FileFailure{quill::FileFailure::Kind::kHeldOpen});
  }
  // Held by us: nobody else gets in, not even to read with full sharing.
  ASSERT_TRUE(file->Open(path, CFile::modeRead));
  ScopedHandle other(
      OpenElsewhere(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE));
  EXPECT_FALSE(other.IsValid());
  EXPECT_EQ(GetLastError(), DWORD{ERROR_SHARING_VIOLATION});
}

// A name that no file can have names no file, as a missing one does.
TEST(Win32FileTest, ANameNoFileCanHaveIsNoSuchFile) {
  TempFolder folder;
  folder.Write("r.png", "data");
  for (const std::string& path :
       {folder / "a?b.png", "\\\\?\\" + (folder / "sub\\..\\r.png")}) {
    auto file = quill::CreateSystemFile();
    EXPECT_FALSE(file->Open(path, CFile::modeRead)) << path;
    EXPECT_EQ(file->OpenFailure(),
              (quill::FileFailure{quill::FileFailure::Kind::kSystem, ENOENT}))
        << path;
  }
}

// Nothing else can write the input's data while it is open unshared, but
// its times and attributes can still change, through a handle that asks
// for no data access. One whose write time was set while it was read counts
// as changed after its last read; one only read does not.
TEST(Win32FileTest, InputWhoseTimeWasSetWhileReadCountsAsChanged) {
  for (const bool touched : {false, true}) {
    TempFolder folder;
    const std::string contents(100000, 'a');
    const auto path = folder.Write("in.bin", contents);
    auto file = quill::CreateSystemFile();
    ASSERT_TRUE(file->Open(path, CFile::modeRead));
    std::string buffer(contents.size(), '\0');
    ASSERT_EQ(file->Read(buffer.data(), 1000), 1000u);
    if (touched) {
      ScopedHandle other(OpenElsewhere(
          path, FILE_WRITE_ATTRIBUTES,
          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE));
      ASSERT_TRUE(other.IsValid());
      const SYSTEMTIME time{2001, 1, 1, 1, 12, 0, 0, 0};
      FILETIME past{};
      ASSERT_TRUE(SystemTimeToFileTime(&time, &past));
      ASSERT_TRUE(SetFileTime(other.Get(), nullptr, nullptr, &past));
    }
    EXPECT_EQ(file->Read(buffer.data() + 1000, contents.size()),
              contents.size() - 1000);
    EXPECT_EQ(file->ChangedSinceOpen(), touched);
    file->Close();
  }
}

// Under another spelling too, where names ignore case (the contract's cases
// are the name itself and a hard link).
TEST(Win32FileTest, NeverReplacesTheProtectedFileSpelledOtherwise) {
  TempFolder folder;
  const auto input = folder.Write("notes.txt", "precious");

  auto file = quill::CreateSystemFile();
  ASSERT_TRUE(file->Open(input, CFile::modeRead));
  const quill::FileIdentity identity = file->GetIdentity();
  file->Close();

  for (const char* name : {"notes.TXT", "NOTES.txt"}) {
    EXPECT_FALSE(file->Open(folder / name, kOutputMode, &identity)) << name;
  }
  EXPECT_EQ(folder.Read("notes.txt"), "precious");
  ASSERT_TRUE(file->Open(folder / "other.TXT", kOutputMode, &identity));
  EXPECT_NE(file->GetIdentity(), identity);
}

TEST(Win32FileTest, LengthBeyond32BitsThrows) {
  TempFolder folder;
  const auto path = folder / "huge.bin";
  {
    // Setting the end of file makes a 4 GiB + 1 file without writing it.
    ScopedHandle huge(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr,
                                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(huge.IsValid());
    DWORD returned = 0;
    DeviceIoControl(huge.Get(), FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0,
                    &returned, nullptr);
    LARGE_INTEGER end{};
    end.QuadPart = 0x100000001LL;
    ASSERT_TRUE(SetFilePointerEx(huge.Get(), end, nullptr, FILE_BEGIN));
    ASSERT_TRUE(SetEndOfFile(huge.Get()));
  }
  auto file = quill::CreateSystemFile();
  ASSERT_TRUE(file->Open(path, CFile::modeRead));
  EXPECT_THROW(file->GetLength(), CFileException);
  file->Close();
}

// A run ended between creating its new file and marking it for deletion
// leaves it under its hidden name. The next output of the same name removes
// such a file once no run holds it open, and nothing else: not one a live
// run still holds, not one of another .TXT, not a user's file or folder that
// merely looks alike.
struct LeftoverCase {
  const char* name;
  const char* file;
  bool held;  // open in a run that still lives, which shares nothing
  bool folder;
  bool removed;
};

void PrintTo(const LeftoverCase& c, std::ostream* out) { *out << c.name; }

class LeftoverTest : public ::testing::TestWithParam<LeftoverCase> {};

TEST_P(LeftoverTest, OnlyAbandonedHiddenFilesAreRemoved) {
  const LeftoverCase& c = GetParam();
  TempFolder folder;
  const std::string path = folder / c.file;
  if (c.folder) {
    ASSERT_TRUE(CreateDirectoryA(path.c_str(), nullptr));
  } else {
    folder.Write(c.file, "text of an earlier run");
  }
  ScopedHandle held(c.held ? OpenElsewhere(path, GENERIC_READ, 0)
                           : INVALID_HANDLE_VALUE);
  ASSERT_EQ(held.IsValid(), c.held);
  auto file = quill::CreateSystemFile();
  ASSERT_TRUE(file->Open(folder / "out.TXT", kOutputMode));
  file->Write("text", 4);
  file->Close();
  EXPECT_EQ(folder.Read("out.TXT"), "text");
  EXPECT_EQ(GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES,
            c.removed);
}

INSTANTIATE_TEST_SUITE_P(
    Leftovers, LeftoverTest,
    ::testing::Values(
        LeftoverCase{"Abandoned", ".out.TXT.k3J9aQ.part", false, false, true},
        LeftoverCase{"HeldByALiveRun", ".out.TXT.k3J9aQ.part", true, false,
                     false},
        LeftoverCase{"OfAnotherFile", ".other.TXT.k3J9aQ.part", false, false,
                     false},
        LeftoverCase{"UsersBackup", ".out.TXT.backup", false, false, false},
        LeftoverCase{"UsersLookAlike", ".out.TXT.k3J9-Q.part", false, false,
                     false},
        LeftoverCase{"Folder", ".out.TXT.k3J9aQ.part", false, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

// What the old file carries, the file that replaces it keeps.
TEST(Win32FileTest, AReplacementKeepsTheOldFilesAttributes) {
  TempFolder folder;
  const DWORD kinds[] = {FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_SYSTEM,
                         FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM};
  for (const DWORD attributes : kinds) {
    const auto path = folder.Write("kept.TXT", "previous");
    ASSERT_TRUE(SetFileAttributesA(path.c_str(), attributes));
    const DWORD before = GetFileAttributesA(path.c_str());

    auto file = quill::CreateSystemFile();
    ASSERT_TRUE(file->Open(path, kOutputMode)) << attributes;
    file->Write("text", 4);
    file->Close();
    EXPECT_EQ(folder.Read("kept.TXT"), "text") << attributes;
    EXPECT_EQ(GetFileAttributesA(path.c_str()), before) << attributes;
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"kept.TXT"});
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(path.c_str());
  }
}

// A folder whose files have full paths of `length` characters.
std::wstring LongFolder(const TempFolder& folder, std::size_t length) {
  std::wstring path;
  for (const char c : folder / "") path += static_cast<wchar_t>(c);
  while (path.size() + 100 < length) {
    path += std::wstring(90, L'd') + L"\\";
    EXPECT_TRUE(CreateDirectoryW((L"\\\\?\\" + path).c_str(), nullptr));
  }
  return path;
}

std::string Narrow(const std::wstring& text) {
  return std::string(text.begin(), text.end());  // the test's paths are ASCII
}

// The classic limit is 260 characters; the system takes longer paths in
// the form "\\?\C:\...", which the layer makes of long ones itself.
TEST(Win32FileTest, PathsBeyondTheClassicLimitWork) {
  TempFolder folder;
  const std::wstring base = LongFolder(folder, 600);
  for (const std::wstring& given :
       {base + L"plain.TXT", L"\\\\?\\" + base + L"verbatim.TXT"}) {
    const std::string path = Narrow(given);
    auto file = quill::CreateSystemFile();
    ASSERT_TRUE(file->Open(path, kOutputMode)) << path.size();
    file->Write("text", 4);
    file->Close();
    ASSERT_TRUE(file->Open(path, CFile::modeRead)) << path.size();
    char buffer[8] = {};
    EXPECT_EQ(file->Read(buffer, sizeof buffer), 4u);
    EXPECT_STREQ(buffer, "text");
    file->Close();
  }
}

// The name a path's last component spells against the own name of the file
// it reached: only a file reached by its own name may be replaced.
TEST(OwnNameTest, OnlyTheLastComponentsOwnNameCounts) {
  struct Case {
    const wchar_t* path;
    const wchar_t* ownName;
    bool named;
    const char* what;
  };
  const Case cases[] = {
      {L"C:\\photos\\photo.TXT", L"photo.TXT", true, "the same name"},
      {L"C:\\photos\\PHOTO.txt", L"photo.TXT", true, "differing case"},
      {L"C:\\photos\\\u00C4PFEL.TXT", L"\u00E4pfel.txt", true,
       "differing case beyond ASCII"},
      {L"C:\\photos\\STRASSE.TXT", L"stra\u00DFe.TXT", false,
       "a linguistic equivalent is another name"},
      {L"C:\\photos\\HOLIDA~1.TXT", L"holiday notes.txt", false,
       "an alias naming another file"},
      {L"C:\\photos\\HOLI~BBG.TXT", L"holi-notes-1142.TXT", false,
       "Wine's alias naming another file"},
      {L"C:\\PHOTOS~1\\photo.TXT", L"photo.TXT", true,
       "folders spelled as aliases"},
      {L"C:\\PHOTOS~1\\HOLIDA~1.TXT", L"holiday notes.txt", false,
       "an alias in a folder spelled as an alias"},
      {L"C:\\photos\\HOLIDA~1.TXT", L"HOLIDA~1.TXT", true,
       "an own name that looks like an alias"},
      {L"\\\\?\\C:\\photos\\photo.TXT", L"photo.TXT", true,
       "the verbatim form"},
      {L"photos/photo.TXT", L"photo.TXT", true, "forward slashes"},
      {L"C:photo.TXT", L"photo.TXT", true, "relative to a drive's folder"},
      {L"photo.TXT", L"photo.TXT", true, "no folder"},
      {L"C:\\photos\\photo.TXT", L"photo.TXT.bak", false, "a longer name"},
      {L"C:\\photos\\photo.TXT", L"photo.TX", false, "a shorter name"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(quill::win32::NamedByOwnName(c.path, c.ownName), c.named)
        << c.what;
  }
}

// The 8.3 alias that the system gives the file at `path` (its last
// component), or "" when the volume gives none.
std::string AliasOf(const std::string& path) {
  char alias[MAX_PATH];
  const DWORD length = GetShortPathNameA(path.c_str(), alias, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return {};
  const std::string shortPath(alias, length);
  return shortPath.substr(shortPath.find_last_of('\\') + 1);
}

// An output path whose last component is another file's alias would
// replace that file: refused. The same file reached through folders
// spelled as aliases is replaced as usual.
TEST(Win32FileTest, NeverReplacesAFileThroughItsAlias) {
  TempFolder folder;
  folder.Write("holiday notes from the lake.txt", "precious");
  const std::string alias = AliasOf(folder / "holiday notes from the lake.txt");
  if (alias.empty() || alias == "holiday notes from the lake.txt")
    GTEST_SKIP() << "this volume gives no 8.3 aliases";

  auto file = quill::CreateSystemFile();
  EXPECT_FALSE(file->Open(folder / alias, kOutputMode)) << alias;
  EXPECT_EQ(folder.Read("holiday notes from the lake.txt"), "precious");
  EXPECT_EQ(folder.Names(),
            std::vector<std::string>{"holiday notes from the lake.txt"});

  ASSERT_TRUE(
      CreateDirectoryA((folder / "photos of the lake").c_str(), nullptr));
  folder.Write("photos of the lake\\photo.TXT", "previous");
  const std::string folderAlias = AliasOf(folder / "photos of the lake");
  ASSERT_FALSE(folderAlias.empty());
  ASSERT_TRUE(file->Open(folder / (folderAlias + "\\photo.TXT"), kOutputMode))
      << folderAlias;
  file->Write("text", 4);
  file->Close();
  EXPECT_EQ(folder.Read("photos of the lake\\photo.TXT"), "text");
}

// Under Wine the mode is read from the Unix side: the read-only attribute,
// which Wine keeps by taking the write bits away, shows in it.
TEST(UnixModeTest, ReadsTheModeThatWineKeeps) {
  TempFolder folder;
  const auto path = folder.Write("moded.TXT", "text");
  const std::wstring widePath(path.begin(), path.end());  // ASCII
  if (!quill::win32::RunsUnderWine()) {
    EXPECT_FALSE(quill::win32::UnixMode(widePath));
    GTEST_SKIP() << "not under Wine: no Unix mode";
  }
  const auto writable = quill::win32::UnixMode(widePath);
  ASSERT_TRUE(writable);
  EXPECT_EQ(*writable & 0600u, 0600u) << std::oct << *writable;
  ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
  const auto readOnly = quill::win32::UnixMode(widePath);
  SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  ASSERT_TRUE(readOnly);
  EXPECT_EQ(*readOnly, *writable & ~0222u) << std::oct << *readOnly;
  EXPECT_FALSE(quill::win32::UnixMode(widePath + L".missing"));
}

// Another program that opens the old .TXT while the new text goes in keeps
// it from being replaced: the old file stays, the new one goes, and the
// failure says that the file could not be replaced, not that a write
// failed.
TEST(Win32FileTest, AnOldTextFileHeldElsewhereIsNotReplaced) {
  TempFolder folder;
  const auto path = folder.Write("photo.TXT", "old");
  auto file = quill::CreateSystemFile();
  ASSERT_TRUE(file->Open(path, kOutputMode));
  file->Write("new", 3);
  {
    ScopedHandle other(
        OpenElsewhere(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE));
    ASSERT_TRUE(other.IsValid());
    try {
      file->Close();
      ADD_FAILURE() << "replaced a file that another program holds";
    } catch (const CFileException& error) {
      EXPECT_EQ(error.cause(), CFileException::Cause::kNotReplaced);
    }
    file->Abort();
  }
  EXPECT_EQ(folder.Read("photo.TXT"), "old");
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"photo.TXT"});
}

// `full` in verbatim form, which keeps every name as it is.
std::wstring Verbatim(const std::string& full) {
  return L"\\\\?\\" + std::wstring(full.begin(), full.end());
}

// Creates `name` in `folder` by its verbatim path, which keeps the name
// as it is: a folder when `contents` is null.
void CreateExactly(const TempFolder& folder, const std::string& name,
                   const char* contents) {
  const std::string full = folder / name;
  const std::wstring verbatim = Verbatim(full);
  if (contents == nullptr) {
    ASSERT_TRUE(CreateDirectoryW(verbatim.c_str(), nullptr)) << full;
    return;
  }
  ScopedHandle file(CreateFileW(verbatim.c_str(), GENERIC_WRITE, 0, nullptr,
                                CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(file.IsValid()) << full;
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(file.Get(), contents,
                        static_cast<DWORD>(std::strlen(contents)), &written,
                        nullptr));
}

// A name that ends in "." or a blank is the file of that very name, never
// the one the system's usual path handling would make of it.
TEST(Win32FileTest, NamesThatEndInADotOrABlankAreOpenedExactly) {
  TempFolder folder;
  CreateExactly(folder, "snap", "PLAIN");
  CreateExactly(folder, "snap.", "DOT");
  CreateExactly(folder, "pic ", "BLANK");
  CreateExactly(folder, "gone", "not me");
  CreateExactly(folder, "photos.", nullptr);
  CreateExactly(folder, "photos", nullptr);
  CreateExactly(folder, "photos.\\a.png", "IN DOT");
  CreateExactly(folder, "photos\\b.png", "IN PLAIN");
  const struct {
    std::string path;
    const char* contents;  // null: refused
  } cases[] = {
      {folder / "snap.", "DOT"},
      {folder / "pic ", "BLANK"},
      {folder / "photos.\\a.png", "IN DOT"},
      {folder / "photos\\..\\photos.\\.\\a.png", "IN DOT"},
      {folder / "gone.", nullptr},
      {folder / "photos.\\b.png", nullptr},
  };
  for (const auto& c : cases) {
    auto file = quill::CreateSystemFile();
    if (c.contents == nullptr) {
      EXPECT_FALSE(file->Open(c.path, CFile::modeRead)) << c.path;
      continue;
    }
    ASSERT_TRUE(file->Open(c.path, CFile::modeRead)) << c.path;
    char buffer[16] = {};
    file->Read(buffer, sizeof buffer - 1);
    file->Close();
    EXPECT_STREQ(buffer, c.contents) << c.path;
  }
  // Written into the exact folder too.
  auto output = quill::CreateSystemFile();
  ASSERT_TRUE(output->Open(folder / "photos.\\a.TXT", kOutputMode));
  output->Write("text", 4);
  output->Close();
  const auto placed = quill::CreateSystemFile();
  ASSERT_TRUE(placed->Open(folder / "photos.\\a.TXT", CFile::modeRead));
  EXPECT_EQ(placed->GetLength(), 4u);
  placed->Close();
  EXPECT_EQ(GetFileAttributesA((folder / "photos\\a.TXT").c_str()),
            INVALID_FILE_ATTRIBUTES);
  // The folder's removal would miss what only a verbatim path reaches.
  for (const char* name : {"snap.", "pic ", "photos.\\a.png", "photos.\\a.TXT"})
    DeleteFileW(Verbatim(folder / name).c_str());
  RemoveDirectoryW(Verbatim(folder / "photos.").c_str());
}

}  // namespace
