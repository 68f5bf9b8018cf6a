#include "platform/file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <vector>

#include "temp_folder.h"

namespace {

using quill::CFile;
using quill::CFileException;
using quill::testing::TempFolder;

constexpr unsigned kOutputMode = CFile::modeCreate | CFile::modeWrite;

TEST(LinuxFileTest, RefusesAFifoOrADeviceAsInput) {
  TempFolder folder;
  const auto fifo = folder / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The FIFO has no writer: a blocking open would hang here.
  for (const std::string& path : {fifo, std::string("/dev/null")}) {
    auto file = quill::CreateSystemFile();
    EXPECT_FALSE(file->Open(path, CFile::modeRead)) << path;
  }
}

// A run killed between naming its finished file and putting it in place
// leaves it under a hidden name. The next output of the same name removes
// such a file once nobody holds its lock (its run is gone), and nothing
// else: not one a live run still holds, not one of another .TXT, not a
// user's file that merely looks alike, not a FIFO (which it never opens).
struct LeftoverCase {
  const char* name;
  const char* file;
  bool locked;  // held by a run that still lives
  bool fifo;
  bool removed;
};

void PrintTo(const LeftoverCase& c, std::ostream* out) { *out << c.name; }

class LeftoverTest : public ::testing::TestWithParam<LeftoverCase> {};

TEST_P(LeftoverTest, OnlyAbandonedHiddenFilesAreRemoved) {
  const LeftoverCase& c = GetParam();
  TempFolder folder;
  const std::string path = folder / c.file;
  int held = -1;
  if (c.fifo) {
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  } else {
    folder.Write(c.file, "text of an earlier run");
    held = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (c.locked) {
      ASSERT_EQ(::flock(held, LOCK_EX), 0);
    }
  }
  auto file = quill::CreateSystemFile();
  ASSERT_TRUE(file->Open(folder / "out.TXT", kOutputMode));
  file->Write("text", 4);
  file->Close();
  EXPECT_EQ(folder.Read("out.TXT"), "text");
  struct stat status {};
  EXPECT_EQ(::lstat(path.c_str(), &status) != 0, c.removed);
  if (held != -1) ::close(held);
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
        LeftoverCase{"Fifo", ".out.TXT.k3J9aQ.part", false, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A leftover of the runner's own under a lease (some process has it open)
// is opened without waiting for the lease to be broken, and left alone.
TEST(LinuxFileTest, ALeasedLeftoverIsNeitherWaitedForNorRemoved) {
  TempFolder folder;
  const auto path = folder.Write(".out.TXT.k3J9aQ.part", "earlier");
  const auto previous = ::signal(SIGIO, SIG_IGN);  // the lease break's signal
  const int leased = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_NE(leased, -1);
  if (::fcntl(leased, F_SETLEASE, F_WRLCK) != 0) {
    ::close(leased);
    ::signal(SIGIO, previous);
    GTEST_SKIP() << "no leases here";
  }
  auto file = quill::CreateSystemFile();
  ASSERT_TRUE(file->Open(folder / "out.TXT", kOutputMode));
  file->Write("text", 4);
  file->Close();
  EXPECT_EQ(folder.Read("out.TXT"), "text");
  ::fcntl(leased, F_SETLEASE, F_UNLCK);  // or the next open waits for it
  EXPECT_EQ(folder.Read(".out.TXT.k3J9aQ.part"), "earlier");
  ::close(leased);
  ::signal(SIGIO, previous);
}

TEST(LinuxFileTest, OutputKeepsTheOldFilesPermissions) {
  TempFolder folder;
  const auto path = folder.Write("out.TXT", "old and longer contents");
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  auto file = quill::CreateSystemFile();
  ASSERT_TRUE(file->Open(path, kOutputMode));
  file->Write("new", 3);
  file->Close();
  EXPECT_EQ(folder.Read("out.TXT"), "new");
  struct stat status {};
  ASSERT_EQ(::stat(path.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0640u) << "permissions kept";
}

// Until it is in place the new file has no name, so a run that ends in any
// way, even killed, leaves nothing behind.
TEST(LinuxFileTest, OutputHasNoNameUntilInPlace) {
  TempFolder folder;
  folder.Write("old.TXT", "previous");
  for (const char* name : {"old.TXT", "new.TXT"}) {
    auto file = quill::CreateSystemFile();
    ASSERT_TRUE(file->Open(folder / name, kOutputMode));
    file->Write("text", 4);
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"old.TXT"}) << name;
    file->Close();
    EXPECT_EQ(folder.Read(name), "text");
  }
  EXPECT_EQ(folder.Names(), (std::vector<std::string>{"new.TXT", "old.TXT"}));
}

// The replacement carries the old file's extended attributes (tags that
// file managers set, say) and its permissions.
TEST(LinuxFileTest, OutputKeepsTheOldFilesExtendedAttributes) {
  TempFolder folder;
  const auto path = folder.Write("out.TXT", "old");
  ASSERT_EQ(::chmod(path.c_str(), 0604), 0);
  const std::string tag = "blue";
  if (::setxattr(path.c_str(), "user.tag", tag.data(), tag.size(), 0) != 0)
    GTEST_SKIP() << "no user extended attributes here";
  auto file = quill::CreateSystemFile();
  ASSERT_TRUE(file->Open(path, kOutputMode));
  file->Write("new", 3);
  file->Close();
  char value[16] = {};
  EXPECT_EQ(::getxattr(path.c_str(), "user.tag", value, sizeof value),
            ssize_t(tag.size()));
  EXPECT_EQ(value, tag);
  struct stat status {};
  ASSERT_EQ(::stat(path.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0604u);
}

// Through a symbolic link the link stays and its target gets the text; a
// hard link of another name keeps the old contents. A failure touches
// neither.
TEST(LinuxFileTest, OutputThroughLinksReplacesTheTargetWhole) {
  TempFolder folder;
  folder.Write("target.dat", "victim");
  ASSERT_EQ(::symlink("target.dat", (folder / "soft.TXT").c_str()), 0);
  ASSERT_EQ(
      ::link((folder / "target.dat").c_str(), (folder / "other-name").c_str()),
      0);

  auto failing = quill::CreateSystemFile();
  ASSERT_TRUE(failing->Open(folder / "soft.TXT", kOutputMode));
  failing->Write("partial", 7);
  failing->Abort();
  EXPECT_EQ(folder.Read("target.dat"), "victim");

  auto file = quill::CreateSystemFile();
  ASSERT_TRUE(file->Open(folder / "soft.TXT", kOutputMode));
  file->Write("text", 4);
  file->Close();
  char link[64] = {};
  ASSERT_GT(::readlink((folder / "soft.TXT").c_str(), link, sizeof link), 0);
  EXPECT_STREQ(link, "target.dat");
  EXPECT_EQ(folder.Read("target.dat"), "text");
  EXPECT_EQ(folder.Read("other-name"), "victim");
  EXPECT_EQ(folder.Names(),
            (std::vector<std::string>{"other-name", "soft.TXT", "target.dat"}));
}

// Through a symbolic link too (the contract's cases are the name itself and
// a hard link).
TEST(LinuxFileTest, NeverReplacesTheProtectedFileThroughALink) {
  TempFolder folder;
  const auto input = folder.Write("in.TXT", "precious");
  ASSERT_EQ(::symlink(input.c_str(), (folder / "soft.TXT").c_str()), 0);

  auto file = quill::CreateSystemFile();
  ASSERT_TRUE(file->Open(input, CFile::modeRead));
  const quill::FileIdentity identity = file->GetIdentity();
  file->Close();

  EXPECT_FALSE(file->Open(folder / "soft.TXT", kOutputMode, &identity));
  EXPECT_EQ(folder.Read("in.TXT"), "precious");
}

TEST(LinuxFileTest, WriteBeyondTheFileSizeLimitThrows) {
  TempFolder folder;
  auto file = quill::CreateSystemFile();
  ASSERT_TRUE(file->Open(folder / "out.TXT", kOutputMode));

  // The size limit makes write() fail half-way, as a full disk does.
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto previous = ::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const std::string text(10000, 'A');
  EXPECT_THROW(file->Write(text.data(), text.size()), CFileException);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, previous);
  file->Abort();
  EXPECT_TRUE(folder.Names().empty()) << "nothing partial left";
}

// Waits until a change to the file at `path` would get a later change time
// than it has: the system stamps files from a clock that moves in ticks of
// a few milliseconds, and two changes within one tick look alike.
void AwaitNextTimestamp(const std::string& path) {
  struct stat status {};
  ASSERT_EQ(::stat(path.c_str(), &status), 0);
  for (int attempt = 0; attempt < 1000; ++attempt) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    if (now.tv_sec > status.st_ctim.tv_sec ||
        (now.tv_sec == status.st_ctim.tv_sec &&
         now.tv_nsec > status.st_ctim.tv_nsec))
      return;
    ::usleep(1000);
  }
  FAIL() << "the clock did not move";
}

// An input changed through another descriptor between two reads, while the
// run holds it open, counts as changed after its last read, however it was
// changed; one only read does not.
struct InputChangeCase {
  const char* name;
  void (*change)(int fd);
  bool changed;
};

void PrintTo(const InputChangeCase& c, std::ostream* out) { *out << c.name; }

class InputChangeTest : public ::testing::TestWithParam<InputChangeCase> {};

TEST_P(InputChangeTest, ShowsAfterTheLastRead) {
  const InputChangeCase& c = GetParam();
  TempFolder folder;
  const std::string contents(100000, 'a');
  const auto path = folder.Write("in.bin", contents);
  AwaitNextTimestamp(path);
  auto file = quill::CreateSystemFile();
  ASSERT_TRUE(file->Open(path, CFile::modeRead));
  std::string buffer(contents.size(), '\0');
  ASSERT_EQ(file->Read(buffer.data(), 1000), 1000u);
  const int other = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_NE(other, -1);
  c.change(other);
  ::close(other);
  EXPECT_EQ(file->Read(buffer.data() + 1000, contents.size()),
            contents.size() - 1000);
  EXPECT_EQ(file->ChangedSinceOpen(), c.changed);
  file->Close();
}

void RewriteInPlace(int fd) {
  const std::string other(50000, 'b');
  ASSERT_EQ(::pwrite(fd, other.data(), other.size(), 0),
            static_cast<ssize_t>(other.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Changes, InputChangeTest,
    ::testing::Values(
        InputChangeCase{"OnlyRead", [](int) {}, false},
        InputChangeCase{"RewrittenAtTheSameSize", RewriteInPlace, true},
        // The write's time put back, as `touch -r` would: its change time
        // still moved.
        InputChangeCase{
            "RewrittenWithItsTimePutBack",
            [](int fd) {
              struct stat before {};
              ASSERT_EQ(::fstat(fd, &before), 0);
              RewriteInPlace(fd);
              const timespec times[] = {before.st_atim, before.st_mtim};
              ASSERT_EQ(::futimens(fd, times), 0);
            },
            true},
        InputChangeCase{"GrownAndCutBack",
                        [](int fd) {
                          ASSERT_EQ(::ftruncate(fd, 200000), 0);
                          ASSERT_EQ(::ftruncate(fd, 100000), 0);
                        },
                        true},
        InputChangeCase{"PermissionsChanged",
                        [](int fd) { ASSERT_EQ(::fchmod(fd, 0400), 0); },
                        true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
