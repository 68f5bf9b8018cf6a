// The contract of platform/file.h, which every system's CFile keeps. What
// only one system has (links, modes, short names, sharing) is tested beside
// it, in tests/linux/ and tests/win32/.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/file.h"
#include "temp_folder.h"

namespace {

using quill::CFile;
using quill::CFileException;
using quill::FileFailure;
using quill::testing::TempFolder;

constexpr unsigned kOutputMode = CFile::modeCreate | CFile::modeWrite;

// Larger than one transfer on any system (16 MiB on Windows), so both
// directions loop.
TEST(FileContractTest, WritesAndReadsWholeFileAsOneRequest) {
  TempFolder folder;
  std::string contents(17 * 1024 * 1024 + 7, '\0');
  for (std::size_t i = 0; i < contents.size(); ++i) contents[i] = char(i * 31);

  auto file = quill::CreateSystemFile();
  ASSERT_TRUE(file->Open(folder / "big.bin", kOutputMode));
  file->Write(contents.data(), contents.size());
  file->Close();
  EXPECT_TRUE(folder.Read("big.bin") == contents);

  ASSERT_TRUE(file->Open(folder / "big.bin", CFile::modeRead));
  ASSERT_EQ(file->GetLength(), contents.size());
  std::string buffer(contents.size() + 5, '\0');
  EXPECT_EQ(file->Read(buffer.data(), buffer.size()), contents.size());
  EXPECT_TRUE(buffer.compare(0, contents.size(), contents) == 0);
  file->Close();
  file->Close();  // closing a closed object does nothing
}

TEST(FileContractTest, OneFileAtATime) {
  TempFolder folder;
  const auto path = folder.Write("in.bin", "abc");
  auto file = quill::CreateSystemFile();
  ASSERT_TRUE(file->Open(path, CFile::modeRead));
  EXPECT_FALSE(file->Open(path, CFile::modeRead));
  EXPECT_FALSE(file->Open(folder / "out.TXT", kOutputMode));
  char buffer[4] = {};
  EXPECT_EQ(file->Read(buffer, sizeof buffer), 3u) << "the first stays open";
  file->Close();
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"in.bin"});
}

TEST(FileContractTest, RefusesAFolderOrNothingAsInput) {
  TempFolder folder;
  for (const std::string& path :
       {folder / "", folder / "missing", std::string()}) {
    auto file = quill::CreateSystemFile();
    EXPECT_FALSE(file->Open(path, CFile::modeRead)) << path;
  }
}

// Why an input did not open is a fact the layer keeps, in the error numbers
// of <cerrno> on every system; a later open forgets it.
TEST(FileContractTest, AFailedOpenSaysWhy) {
  TempFolder folder;
  const auto system = [](int error) {
    return FileFailure{FileFailure::Kind::kSystem, error};
  };
  const struct {
    std::string path;
    FileFailure failure;
  } cases[] = {
      {folder / "missing", system(ENOENT)},
      {folder / "no-folder/in.bin", system(ENOENT)},
      {folder / "", system(EISDIR)},
      {folder / std::string(300, 'n'), system(ENAMETOOLONG)},
  };
  const auto present = folder.Write("in.bin", "abc");
  for (const auto& c : cases) {
    auto file = quill::CreateSystemFile();
    EXPECT_FALSE(file->Open(c.path, CFile::modeRead)) << c.path;
    EXPECT_EQ(file->OpenFailure().kind, c.failure.kind) << c.path;
    EXPECT_EQ(file->OpenFailure().error, c.failure.error) << c.path;
    ASSERT_TRUE(file->Open(present, CFile::modeRead));
    EXPECT_EQ(file->OpenFailure(), FileFailure{});
  }
}

TEST(FileContractTest, ARefusedWriteThrows) {
  // The input is open for reading only, so the system refuses the write.
  TempFolder folder;
  const auto path = folder.Write("in.bin", "abc");
  auto file = quill::CreateSystemFile();
  ASSERT_TRUE(file->Open(path, CFile::modeRead));
  EXPECT_THROW(file->Write("x", 1), CFileException);
  file->Close();
  EXPECT_EQ(folder.Read("in.bin"), "abc");
}

// An existing file (longer than the text, so it must not merely be
// overwritten) and a new one alike.
TEST(FileContractTest, OutputReplacesTheOldFileOnlyWhenClosed) {
  TempFolder folder;
  folder.Write("old.TXT", "old and longer contents");
  for (const char* name : {"old.TXT", "new.TXT"}) {
    const std::string before = folder.Read(name);
    auto file = quill::CreateSystemFile();
    ASSERT_TRUE(file->Open(folder / name, kOutputMode)) << name;
    file->Write("text", 4);
    EXPECT_EQ(folder.Read(name), before) << name;
    file->Close();
    EXPECT_EQ(folder.Read(name), "text") << name;
  }
  EXPECT_EQ(folder.Names(), (std::vector<std::string>{"new.TXT", "old.TXT"}));
}

TEST(FileContractTest, AbortLeavesTheOldFileOrNoneAsItWas) {
  TempFolder folder;
  folder.Write("old.TXT", "previous");
  for (const char* name : {"old.TXT", "new.TXT"}) {
    auto file = quill::CreateSystemFile();
    ASSERT_TRUE(file->Open(folder / name, kOutputMode)) << name;
    file->Write("partial", 7);
    file->Abort();
    file->Abort();  // aborting a closed object does nothing
  }
  EXPECT_EQ(folder.Read("old.TXT"), "previous");
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"old.TXT"});
}

// The input, by its own name or through a hard link, is never replaced;
// any other file is, and the output is then another file than the input.
TEST(FileContractTest, NeverReplacesTheProtectedFile) {
  TempFolder folder;
  const auto input = folder.Write("in.TXT", "precious");
  std::filesystem::create_hard_link(input, folder / "hard.TXT");

  auto file = quill::CreateSystemFile();
  ASSERT_TRUE(file->Open(input, CFile::modeRead));
  const quill::FileIdentity identity = file->GetIdentity();
  file->Close();

  for (const char* name : {"in.TXT", "hard.TXT"}) {
    EXPECT_FALSE(file->Open(folder / name, kOutputMode, &identity)) << name;
  }
  EXPECT_EQ(folder.Read("in.TXT"), "precious");
  ASSERT_TRUE(file->Open(folder / "other.TXT", kOutputMode, &identity));
  EXPECT_NE(file->GetIdentity(), identity);
  file->Abort();
}

TEST(FileContractTest, OutputFailsOnAFolderOrInAMissingFolder) {
  TempFolder folder;
  std::filesystem::create_directory(folder / "dir.TXT");
  auto file = quill::CreateSystemFile();
  EXPECT_FALSE(file->Open(folder / "dir.TXT", kOutputMode));
  EXPECT_FALSE(file->Open(folder / "no/such.TXT", kOutputMode));
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"dir.TXT"});
}

}  // namespace
