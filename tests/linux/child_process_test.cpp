#include "platform/linux/child_process.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/sched.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "process_state.h"
#include "temp_folder.h"

namespace {

using quill::linux_sys::Child;
using quill::linux_sys::ChildEnd;
using quill::linux_sys::Clock;
using quill::linux_sys::SpawnPlan;

SpawnPlan Shell(const std::string& script) {
  SpawnPlan plan;
  plan.argv = {"/bin/sh", "-c", script};
  return plan;
}

// Everything `fd` holds until its writers are gone.
std::string ReadAll(int fd) {
  std::string text;
  char buffer[256];
  // A failed read (-1) stops the loop just as the end of the pipe (0) does, so the caller gets the
  // text read so far either way.
  for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<std::size_t>(got));
  return text;
}

struct EndCase {
  const char* script;
  ChildEnd::Kind kind;
  int number;
  const char* signalName;  // for a signal
};

TEST(ChildProcessTest, TellsHowAChildEnded) {
  for (const EndCase& c : {
           EndCase{"exit 0", ChildEnd::Kind::kExited, 0, ""},
           EndCase{"exit 3", ChildEnd::Kind::kExited, 3, ""},
           EndCase{"kill -TERM $$", ChildEnd::Kind::kSignalled, 15, "TERM"},
           EndCase{"kill -KILL $$", ChildEnd::Kind::kSignalled, 9, "KILL"},
       }) {
    auto child = Child::Start(Shell(c.script));
    ASSERT_TRUE(child) << c.script;
    const auto end = child->WaitUntil(Clock::now() + std::chrono::seconds(30));
    ASSERT_TRUE(end) << c.script;
    EXPECT_EQ(end->kind, c.kind) << c.script;
    EXPECT_EQ(end->number, c.number) << c.script;
    // Only "exit 0" satisfies both halves; the signal rows expect false, as "exit 3" does.
    EXPECT_EQ(end->Succeeded(), c.number == 0 && *c.signalName == '\0')
        << c.script;
    if (end->kind == ChildEnd::Kind::kSignalled) {
      EXPECT_EQ(quill::linux_sys::SignalName(end->number), c.signalName);
    }
  }
}

// A child that never ends is not waited for past the deadline, and is
// ended on request.
TEST(ChildProcessTest, DeadlineLeavesAChildThatNeverEndsToBeEnded) {
  // With exec the sleep takes over the shell's process, so the signal hits the sleep itself and
  // leaves no orphan.
  auto child = Child::Start(Shell("exec /bin/sleep 600"));
  ASSERT_TRUE(child);
  EXPECT_FALSE(child->WaitUntil(Clock::now() + std::chrono::milliseconds(20)));
  EXPECT_FALSE(child->HasEnded());
  const ChildEnd end = child->End();
  EXPECT_EQ(end.kind, ChildEnd::Kind::kSignalled);
  EXPECT_EQ(end.number, 9);
  EXPECT_TRUE(child->HasEnded());
}

// Ending a group ends what the child started in it, which held the pipe
// open; a child let go of while it runs is ended too.
TEST(ChildProcessTest, EndsTheGroupAndWhatItsOwnerLetGoOf) {
  auto pipe = quill::linux_sys::MakePipe();
  ASSERT_TRUE(pipe);
  // The background sleep is forked before the echo, so once "started" arrives the grandchild
  // exists and holds the pipe's write end.
  SpawnPlan plan = Shell("/bin/sleep 600 & echo started; exec /bin/sleep 600");
  plan.output = quill::linux_sys::Descriptor(pipe->write.Get());
  plan.group = SpawnPlan::Group::kOwnGroup;
  auto child = Child::Start(plan);
  ASSERT_TRUE(child);
  pipe->write.Close();
  char started[8];
  // Seven letters and the newline make 8 bytes, which empties the pipe; a later wake-up can then
  // only mean that its writers are gone.
  ASSERT_EQ(::read(pipe->read.Get(), started, sizeof started), 8);
  EXPECT_EQ(child->EndGroup().number, 9);
  // A hang-up is reported whatever events are asked for, so poll returns 1 when the last writer
  // ends, or 0 after 30 seconds.
  pollfd closed{pipe->read.Get(), POLLIN, 0};
  ASSERT_EQ(::poll(&closed, 1, 30000), 1) << "the grandchild lives on";
  EXPECT_EQ(ReadAll(pipe->read.Get()), "");

  auto never = Child::Start(Shell("exec /bin/sleep 600"));
  ASSERT_TRUE(never);
  const pid_t pid = never->Pid();
  never.reset();
  errno = 0;
  // Signal 0 only tests whether the pid exists. A zombie still counts as existing, so ESRCH shows
  // the child was reaped as well as killed.
  EXPECT_EQ(::kill(pid, 0), -1) << "a child outlived its owner";
  EXPECT_EQ(errno, ESRCH);
}

// A process of exactly `pid` that waits for a signal; -1 where the system
// will not give that pid (it needs privilege, and the pid must be free).
pid_t StartDecoyAt(pid_t pid) {
  clone_args args{};
  args.exit_signal = SIGCHLD;
  args.set_tid = reinterpret_cast<std::uint64_t>(&pid);
  args.set_tid_size = 1;
  const long started = ::syscall(SYS_clone3, &args, sizeof args);
  if (started == 0) {
    ::pause();
    ::_exit(0);
  }
  return static_cast<pid_t>(started);
}

// Reaped by the system (its starter ignored SIGCHLD), a child's pid may
// soon be another process's: ending the child never signals that one.
TEST(ChildProcessTest, NeverSignalsAnotherProcessThatTookAReapedChildsPid) {
  struct sigaction ignore {
  }, previous{};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGCHLD, &ignore, &previous), 0);
  auto child = Child::Start(Shell("exit 0"));
  ASSERT_TRUE(child);
  const pid_t pid = child->Pid();
  for (int look = 0; look < 3000 && ::kill(pid, 0) == 0; ++look) ::usleep(1000);
  ::sigaction(SIGCHLD, &previous, nullptr);
  ASSERT_NE(::kill(pid, 0), 0) << "the system did not reap the child";
  const pid_t decoy = StartDecoyAt(pid);
  if (decoy != pid) {
    if (decoy > 0) {
      ::kill(decoy, SIGKILL);
      ::waitpid(decoy, nullptr, 0);
    }
    GTEST_SKIP() << "no process of a chosen pid here (needs root)";
  }
  child->Terminate(std::chrono::milliseconds(50));
  child->End();
  int status = 0;
  EXPECT_EQ(::waitpid(decoy, &status, WNOHANG), 0)
      << "the process now holding the pid was signalled";
  ::kill(decoy, SIGKILL);
  ::waitpid(decoy, &status, 0);
}

// A child in a guard's group reads its input to the end only once the
// guard has had word that the input is whole; let go without that word, the
// guard ends the child before its input ends, even with a writer of ours
// still there to close it afterwards.
TEST(ChildProcessTest, GuardLetsItsChildSeeTheEndOnlyOnItsWord) {
  for (const bool released : {true, false}) {
    quill::testing::TempFolder folder;
    auto pipe = quill::linux_sys::MakePipe();
    ASSERT_TRUE(pipe);
    auto guard = quill::linux_sys::GroupGuard::Start(pipe->write.Get());
    ASSERT_TRUE(guard);
    SpawnPlan plan = Shell("/bin/cat >/dev/null; : > '" + folder / "end" + "'");
    plan.input = quill::linux_sys::Descriptor(pipe->read.Get());
    plan.group = SpawnPlan::Group::kJoinGroup;
    plan.joinGroup = guard->Group();
    auto child = Child::Start(plan);
    ASSERT_TRUE(child);
    pipe->read.Close();
    if (released) guard->Release();
    guard->Collect();
    pipe->write.Close();
    const auto end = child->WaitUntil(Clock::now() + std::chrono::seconds(30));
    ASSERT_TRUE(end);
    EXPECT_EQ(end->Succeeded(), released);
    EXPECT_EQ(folder.Names().size(), released ? 1u : 0u)
        << (released ? "it never saw the end" : "it saw the end");
  }
}

// Its streams as planned: one from a descriptor of ours, one from the null
// device, one inherited; and the folder it starts in.
TEST(ChildProcessTest, StartsWithThePlannedStreamsAndFolder) {
  quill::testing::TempFolder folder;
  const std::string folderPath = folder / "";
  quill::linux_sys::UniqueFd open(::open(folderPath.c_str(), O_PATH));
  auto pipe = quill::linux_sys::MakePipe();
  ASSERT_TRUE(pipe);
  SpawnPlan plan = Shell("/bin/pwd; /bin/cat; echo to-error >&2");
  plan.input = quill::linux_sys::NullDevice();
  plan.output = plan.error = quill::linux_sys::Descriptor(pipe->write.Get());
  plan.folder = open.Get();
  auto child = Child::Start(plan);
  ASSERT_TRUE(child);
  pipe->write.Close();
  // The null device gives cat an immediate end of input, so it adds nothing between the two lines.
  // The folder path ends in a slash that pwd doesn't print, hence the shortened copy.
  EXPECT_EQ(ReadAll(pipe->read.Get()),
            folderPath.substr(0, folderPath.size() - 1) + "\nto-error\n");
  EXPECT_TRUE(
      child->WaitUntil(Clock::now() + std::chrono::seconds(30))->Succeeded());
}

TEST(ChildProcessTest, FindsAProgramOnPathOnlyWhenAskedTo) {
  SpawnPlan plan;
  plan.argv = {"sh", "-c", "exit 0"};
  errno = 0;
  EXPECT_FALSE(Child::Start(plan));
  EXPECT_EQ(errno, ENOENT);
  plan.searchPath = true;
  auto child = Child::Start(plan);
  ASSERT_TRUE(child);
  EXPECT_TRUE(
      child->WaitUntil(Clock::now() + std::chrono::seconds(30))->Succeeded());
}

// A program started by name is never one that an empty or relative PATH
// entry names: from a file manager the current folder is the converted
// file's, where another user may have put a program of that name.
TEST(ChildProcessTest, FindsAProgramOnlyInAbsolutePathEntries) {
  quill::testing::TempFolder current, absolute;
  const auto plant = [](const std::filesystem::path& file) {
    std::ofstream(file) << "#!/bin/sh\nexit 0\n";
    std::filesystem::permissions(file, std::filesystem::perms::owner_all);
  };
  plant(current / "quill-planted");
  std::filesystem::create_directory(current / "rel");
  plant(current / "rel/quill-planted");
  plant(absolute / "quill-planted");
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(current / "");
  const std::string absoluteFolder = absolute / "";
  for (const auto& [path, found] : {std::pair<std::string, bool>{":", false},
                                    {".:rel", false},
                                    {"/nonexistent::rel/", false},
                                    {":" + absoluteFolder, true},
                                    {"rel:" + absoluteFolder, true}}) {
    quill::testing::ScopedEnv search("PATH", path.c_str());
    SpawnPlan plan;
    plan.argv = {"quill-planted"};
    plan.searchPath = true;
    errno = 0;
    auto child = Child::Start(plan);
    EXPECT_EQ(static_cast<bool>(child), found) << path;
    if (child) {
      EXPECT_TRUE(child->WaitUntil(Clock::now() + std::chrono::seconds(30))
                      ->Succeeded());
    } else {
      EXPECT_EQ(errno, ENOENT) << path;
    }
  }
  std::filesystem::current_path(previous);
}

// The fields of /proc/<pid>/status and /proc/<pid>/stat that a plan sets,
// as the started program itself reported them.
struct StartedState {
  pid_t group = 0, session = 0;
  std::string blocked, ignored;  // SigBlk, SigIgn: hexadecimal masks
};

StartedState ParseState(const std::string& report) {
  StartedState state;
  std::istringstream lines(report);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("SigBlk:\t", 0) == 0) state.blocked = line.substr(8);
    if (line.rfind("SigIgn:\t", 0) == 0) state.ignored = line.substr(8);
    const std::size_t close = line.rfind(") ");
    if (line.rfind("SigBlk", 0) != 0 && close != line.npos &&
        state.group == 0) {
      // The stat line: state, parent, process group, session.
      std::istringstream fields(line.substr(close + 2));
      std::string status;
      pid_t parent = 0;
      fields >> status >> parent >> state.group >> state.session;
    }
  }
  return state;
}

bool InMask(const std::string& hexMask, int signal) {
  return (std::stoull(hexMask, nullptr, 16) >> (signal - 1)) & 1u;
}

// Our own signal settings for the length of a test: SIGPIPE and SIGUSR1
// ignored, SIGUSR2 blocked.
class OurSignals {
 public:
  OurSignals() {
    previousPipe_ = ::signal(SIGPIPE, SIG_IGN);
    previousUser1_ = ::signal(SIGUSR1, SIG_IGN);
    sigset_t user2;
    sigemptyset(&user2);
    sigaddset(&user2, SIGUSR2);
    ::pthread_sigmask(SIG_BLOCK, &user2, &previousMask_);
  }
  ~OurSignals() {
    ::signal(SIGPIPE, previousPipe_);
    ::signal(SIGUSR1, previousUser1_);
    ::pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
  }

 private:
  sighandler_t previousPipe_, previousUser1_;
  sigset_t previousMask_;
};

// Every plan is carried out the same whether the child ends with us or
// not: its group or session, its signals, its streams.
TEST(ChildProcessTest, CarriesOutEachPlanTheSameTiedOrNot) {
  using Group = SpawnPlan::Group;
  using Signals = SpawnPlan::Signals;
  const OurSignals ours;
  for (const bool tied : {false, true}) {
    for (const Group group : {Group::kOurs, Group::kOwnGroup, Group::kJoinGroup,
                              Group::kOwnSession}) {
      for (const Signals signals :
           {Signals::kInherited, Signals::kUsual, Signals::kDefaults}) {
        const std::string what = "tied " + std::to_string(tied) + ", group " +
                                 std::to_string(static_cast<int>(group)) +
                                 ", signals " +
                                 std::to_string(static_cast<int>(signals));
        auto held = quill::linux_sys::MakePipe();
        auto report = quill::linux_sys::MakePipe();
        ASSERT_TRUE(held && report);
        auto guard = quill::linux_sys::GroupGuard::Start(held->write.Get());
        ASSERT_TRUE(guard);
        SpawnPlan plan;
        plan.argv = {"/bin/cat", "/proc/self/stat", "-", "/proc/self/status"};
        plan.input = quill::linux_sys::NullDevice();
        plan.output = quill::linux_sys::Descriptor(report->write.Get());
        plan.group = group;
        plan.joinGroup = guard->Group();
        plan.signals = signals;
        plan.endsWithUs = tied;
        auto child = Child::Start(plan);
        ASSERT_TRUE(child) << what;
        report->write.Close();
        const StartedState state = ParseState(ReadAll(report->read.Get()));
        EXPECT_TRUE(child->WaitUntil(Clock::now() + std::chrono::seconds(30))
                        ->Succeeded())
            << what;
        guard->Release();
        guard->Collect();

        const pid_t pid = child->Pid();
        const pid_t expectedGroup = group == Group::kOurs ? ::getpgrp()
                                    : group == Group::kJoinGroup
                                        ? plan.joinGroup
                                        : pid;
        EXPECT_EQ(state.group, expectedGroup) << what;
        EXPECT_EQ(state.session,
                  group == Group::kOwnSession ? pid : ::getsid(0))
            << what;
        ASSERT_FALSE(state.blocked.empty() || state.ignored.empty()) << what;
        EXPECT_EQ(InMask(state.blocked, SIGUSR2),
                  signals == Signals::kInherited)
            << what;
        EXPECT_EQ(InMask(state.ignored, SIGUSR1), signals != Signals::kDefaults)
            << what;
        EXPECT_EQ(InMask(state.ignored, SIGPIPE),
                  signals == Signals::kInherited)
            << what;
      }
    }
  }
}

// A program that cannot be started or set up gives its reason, tied or not.
TEST(ChildProcessTest, GivesTheReasonAStartFailed) {
  quill::testing::TempFolder folder;
  std::ofstream(folder / "not-a-program") << "text\n";
  quill::linux_sys::UniqueFd notAFolder(
      ::open((folder / "not-a-program").c_str(), O_RDONLY | O_CLOEXEC));
  struct FailureCase {
    std::string program;
    int folder;
    int error;
  };
  for (const bool tied : {false, true}) {
    for (const FailureCase& c : {
             FailureCase{"/nonexistent/program", -1, ENOENT},
             FailureCase{folder / "not-a-program", -1, EACCES},
             FailureCase{"/bin/true", notAFolder.Get(), ENOTDIR},
         }) {
      SpawnPlan plan;
      plan.argv = {c.program};
      plan.folder = c.folder;
      plan.endsWithUs = tied;
      errno = 0;
      EXPECT_FALSE(Child::Start(plan)) << c.program;
      EXPECT_EQ(errno, c.error) << c.program << ", tied " << tied;
    }
  }
  EXPECT_FALSE(::waitpid(-1, nullptr, WNOHANG) > 0)
      << "a child that failed to start was left to collect";
}

// A child that ends with us is asked to end (SIGTERM) once the process that
// started it is gone, even by SIGKILL. That process is a copy of this one.
TEST(ChildProcessTest, TiedChildIsAskedToEndWhenItsParentDies) {
  auto pipe = quill::linux_sys::MakePipe();
  ASSERT_TRUE(pipe);
  SpawnPlan plan = Shell(
      "trap 'echo TERM; exit 0' TERM; echo ready; "
      "while :; do /bin/sleep 0.05; done");
  plan.output = quill::linux_sys::Descriptor(pipe->write.Get());
  plan.endsWithUs = true;
  const pid_t parent = ::fork();
  ASSERT_GE(parent, 0);
  if (parent == 0) {
    auto child = Child::Start(plan);
    if (child) child->LetGo();
    for (;;) ::pause();
  }
  pipe->write.Close();
  char ready[6];
  ASSERT_EQ(::read(pipe->read.Get(), ready, sizeof ready), 6)
      << "the child did not start";
  ::kill(parent, SIGKILL);
  ::waitpid(parent, nullptr, 0);
  EXPECT_EQ(ReadAll(pipe->read.Get()), "TERM\n");
}

}  // namespace
