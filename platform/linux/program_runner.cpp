#include "platform/program_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <utility>

#include "platform/linux/child_process.h"

namespace quill {

const char* const kProgramName = "Quillverantix";
const char* const kCompanionName = "quillverantix-sendto";
const char* const kCompanionManual = "man quillverantix-sendto";

namespace {

using linux_sys::ChildEnd;
using linux_sys::UniqueFd;

// How long a program that is asked to end may take to remove its temporary
// file before it is killed.
constexpr auto kStopGrace = std::chrono::seconds(3);

// The numbers on the line of /proc/<pid>/<file> that starts with `key`.
std::uint64_t ProcCounter(pid_t pid, const char* file, const std::string& key) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(key, 0) == 0) return std::stoull(line.substr(key.size()));
  }
  return 0;
}

// User and system processor time, in clock ticks.
std::uint64_t ProcessorTime(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), {});
  // The fields after the command's name, which is in parentheses and may
  // hold anything; utime and stime are the 12th and 13th after it.
  const std::size_t close = stat.rfind(')');
  if (close == stat.npos) return 0;
  std::istringstream fields(stat.substr(close + 1));
  std::string field;
  std::uint64_t total = 0;
  for (int i = 1; i <= 13 && fields >> field; ++i) {
    if (i >= 12) total += std::stoull(field);
  }
  return total;
}

class LinuxRunningProgram final : public RunningProgram {
 public:
  LinuxRunningProgram(linux_sys::Child child, UniqueFd output)
      : child_(std::move(child)),
        pid_(child_.Pid()),
        output_(std::move(output)) {}
  ~LinuxRunningProgram() override {
    if (!reaped_) Stop();
  }

  bool WaitForEnd(std::chrono::milliseconds wait) override {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
      if (Reap()) {
        // What it wrote before it ended; a process it left behind may hold
        // the pipe open for longer, and is not waited for.
        ReadAvailable();
        return true;
      }
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      // Woken by its end or its output, whichever comes first: read while
      // it runs, so that it never waits on a full pipe. Without an event
      // for its end, it is looked at every few milliseconds.
      pollfd events[] = {{child_.EndEvent(), POLLIN, 0},
                         {output_.IsValid() ? output_.Get() : -1, POLLIN, 0}};
      const long long step = child_.EndEvent() < 0
                                 ? std::min<long long>(left.count(), 20)
                                 : left.count();
      if (::poll(events, 2, static_cast<int>(step)) > 0 &&
          events[1].revents != 0)
        ReadAvailable();
    }
  }

  ProgramActivity Activity() override {
    ProgramActivity activity;
    activity.outputBytes = received_;
    if (reaped_) return activity;
    const auto ticksPerSecond =
        static_cast<std::uint64_t>(std::max(1L, ::sysconf(_SC_CLK_TCK)));
    activity.processorMs = ProcessorTime(pid_) * 1000 / ticksPerSecond;
    activity.transferredBytes =
        ProcCounter(pid_, "io", "rchar: ") + ProcCounter(pid_, "io", "wchar: ");
    return activity;
  }

  void Stop() override {
    if (reaped_) return;
    end_ = child_.Terminate(kStopGrace);
    reaped_ = true;
    ReadAvailable();
  }

  ProgramEnd End() override {
    ProgramEnd end;
    end.output = text_;
    switch (end_.kind) {
      case ChildEnd::Kind::kExited:
        end.status = end_.number;
        break;
      case ChildEnd::Kind::kSignalled:
        end.kind = ProgramEnd::Kind::kSignalled;
        end.status = end_.number;
        break;
      case ChildEnd::Kind::kOther:
        end.status = 1;
        break;
      case ChildEnd::Kind::kLost:  // nothing says that it failed
        end.status = 0;
        break;
    }
    return end;
  }

 private:
  // True once the program has ended and its end is taken.
  bool Reap() {
    if (reaped_) return true;
    const auto end = child_.Poll();
    reaped_ = end && end->kind != ChildEnd::Kind::kLost;
    if (reaped_) end_ = *end;
    return reaped_;
  }

  void ReadAvailable() {
    char buffer[4096];
    while (output_.IsValid()) {
      const ssize_t received = ::read(output_.Get(), buffer, sizeof buffer);
      if (received > 0) {
        text_.append(buffer, static_cast<std::size_t>(received));
        received_ += static_cast<std::uint64_t>(received);
      } else if (received == 0 || errno != EINTR) {
        if (received == 0) output_.Close();
        return;
      }
    }
  }

  linux_sys::Child child_;
  pid_t pid_;  // whose counters /proc shows while it runs
  UniqueFd output_;
  std::string text_;  // what it wrote
  std::uint64_t received_ = 0;
  bool reaped_ = false;
  ChildEnd end_;
};

// The program beside this process's own executable.
std::string ProgramBesideUs() {
  std::string path(4096, '\0');
  const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) return {};
  path.resize(static_cast<std::size_t>(length));
  return path.substr(0, path.rfind('/') + 1) + kProgramName;
}

class LinuxProgramRunner final : public ProgramRunner {
 public:
  explicit LinuxProgramRunner(std::string program)
      : program_(std::move(program)) {}

  std::unique_ptr<RunningProgram> Start(const RunPlan& plan,
                                        std::string& whyNot) override {
    if (program_.empty()) {
      whyNot = "its path is not known";
      return nullptr;
    }
    // The folder is opened here, by its path as given (no search path, no
    // shell), and entered only in the child.
    UniqueFd folder;
    if (!plan.folder.empty()) {
      folder = UniqueFd(
          ::open(plan.folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
      if (!folder.IsValid()) {
        whyNot =
            "cannot enter the folder: " + std::string(std::strerror(errno));
        return nullptr;
      }
    }
    auto pipe = linux_sys::MakePipe();
    if (!pipe) {
      whyNot = std::strerror(errno);
      return nullptr;
    }
    ::fcntl(pipe->read.Get(), F_SETFL, O_NONBLOCK);
    // A session of its own, without a terminal: it cannot wait for a key,
    // and the clipboard helper it leaves behind outlives a terminal this
    // process was started from. Signals as a new program expects them.
    // Ending this process, by any signal, ends the run too: its output
    // stays the old file or becomes the whole new one.
    linux_sys::SpawnPlan spawn;
    spawn.argv = {program_, plan.argument};
    spawn.input = linux_sys::NullDevice();
    spawn.output = spawn.error = linux_sys::Descriptor(pipe->write.Get());
    spawn.folder = folder.Get();
    spawn.group = linux_sys::SpawnPlan::Group::kOwnSession;
    spawn.signals = linux_sys::SpawnPlan::Signals::kDefaults;
    spawn.endsWithUs = true;
    auto child = linux_sys::Child::Start(spawn);
    if (!child) {
      whyNot = std::strerror(errno);
      return nullptr;
    }
    return std::make_unique<LinuxRunningProgram>(std::move(*child),
                                                 std::move(pipe->read));
  }

  std::chrono::steady_clock::time_point Now() override {
    return std::chrono::steady_clock::now();
  }

  bool IsFolder(const NativePath& path) override { return NamesFolder(path); }

 private:
  std::string program_;
};

}  // namespace

std::unique_ptr<ProgramRunner> CreateSystemProgramRunner() {
  return std::make_unique<LinuxProgramRunner>(ProgramBesideUs());
}

}  // namespace quill
