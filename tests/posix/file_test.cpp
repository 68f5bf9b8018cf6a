/*
 * Runs the file object from CreateSystemFile against real files, links, a FIFO and folders, with a
 * fresh TempFolder for each test. A path that cannot be used makes Open return false, whereas a
 * failing Write throws CFileException. One object can be opened again after Close or after a
 * refused Open, which some tests rely on.
 */
#include "platform/file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "temp_folder.h"

namespace {

using quill::CFile;
using quill::CFileException;
using quill::testing::TempFolder;

constexpr unsigned kOutputMode = CFile::modeCreate | CFile::modeWrite;

TEST(PosixFileTest, ReadsWholeFileAsOneRequest) {
  TempFolder folder;
  std::string contents(3 * 1024 * 1024 + 7, '\0');
  // 31 is odd, so the pattern runs through all 256 byte values before it repeats; a lost or
  // shifted piece shows up in the comparison.
  for (std::size_t i = 0; i < contents.size(); ++i) contents[i] = char(i * 31);
  const auto path = folder.Write("big.bin", contents);

  auto file = quill::CreateSystemFile();
  ASSERT_TRUE(file->Open(path, CFile::modeRead));
  ASSERT_EQ(file->GetLength(), contents.size());
  // Five bytes more than the file holds, so Read has to return the file's length and not the count
  // asked for.
  std::string buffer(contents.size() + 5, '\0');
  EXPECT_EQ(file->Read(buffer.data(), buffer.size()), contents.size());
  EXPECT_EQ(buffer.substr(0, contents.size()), contents);
  file->Close();
  file->Close();  // closing a closed object does nothing
}

TEST(PosixFileTest, RefusesAnythingButARegularFileAsInput) {
  TempFolder folder;
  const auto fifo = folder / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The FIFO has no writer: a blocking open would hang here.
  for (const std::string& path : {folder / "", fifo, std::string("/dev/null"),
                                  folder / "missing", std::string()}) {
    auto file = quill::CreateSystemFile();
    EXPECT_FALSE(file->Open(path, CFile::modeRead)) << path;
  }
}

TEST(PosixFileTest, CreateCutsAnExistingFile) {
  TempFolder folder;
  const auto path = folder.Write("out.TXT", "old and longer contents");
  auto file = quill::CreateSystemFile();
  ASSERT_TRUE(file->Open(path, kOutputMode));
  file->Write("new", 3);
  file->Close();
  // Without the cut, the tail of the longer old contents would follow the three new bytes.
  EXPECT_EQ(folder.Read("out.TXT"), "new");
}

TEST(PosixFileTest, NeverOpensOrCutsTheProtectedFile) {
  TempFolder folder;
  const auto input = folder.Write("in.TXT", "precious");
  // Both links lead to the same file under other names, so comparing path texts would not
  // recognise them.
  ASSERT_EQ(::link(input.c_str(), (folder / "hard.TXT").c_str()), 0);
  ASSERT_EQ(::symlink(input.c_str(), (folder / "soft.TXT").c_str()), 0);

  auto file = quill::CreateSystemFile();
  ASSERT_TRUE(file->Open(input, CFile::modeRead));
  // Taken while the input is open, and still used after Close.
  const quill::FileIdentity identity = file->GetIdentity();
  file->Close();

  for (const char* name : {"in.TXT", "hard.TXT", "soft.TXT"}) {
    EXPECT_FALSE(file->Open(folder / name, kOutputMode, &identity)) << name;
  }
  EXPECT_EQ(folder.Read("in.TXT"), "precious");
  EXPECT_TRUE(file->Open(folder / "other.TXT", kOutputMode, &identity));
}

TEST(PosixFileTest, OutputFailsInMissingFolderOrOnAFolder) {
  TempFolder folder;
  ASSERT_EQ(::mkdir((folder / "dir.TXT").c_str(), 0700), 0);
  auto file = quill::CreateSystemFile();
  EXPECT_FALSE(file->Open(folder / "dir.TXT", kOutputMode));
  EXPECT_FALSE(file->Open(folder / "no/such.TXT", kOutputMode));
}

TEST(PosixFileTest, WriteBeyondTheFileSizeLimitThrows) {
  TempFolder folder;
  auto file = quill::CreateSystemFile();
  ASSERT_TRUE(file->Open(folder / "out.TXT", kOutputMode));

  // The size limit makes write() fail half-way, as a full disk does.
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // By default SIGXFSZ would end the test process; ignored, it lets write() fail with EFBIG.
  const auto previous = ::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // Only the soft limit drops, so it can be raised again afterwards without privileges. Of the
  // 10000 bytes, 4096 fit.
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const std::string text(10000, 'A');
  EXPECT_THROW(file->Write(text.data(), text.size()), CFileException);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, previous);
  file->Close();
}

TEST(PosixFileTest, RemoveDeletesTheFile) {
  TempFolder folder;
  const auto path = folder.Write("out.TXT", "partial");
  // Remove works by path, on an object that never opened a file.
  quill::CreateSystemFile()->Remove(path);
  EXPECT_NE(::access(path.c_str(), F_OK), 0);
}

}  // namespace
