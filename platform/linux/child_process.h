// Other programs: started, waited for with a deadline, ended. The one place
// on Linux that spawns (through spawn.h, which carries out every plan),
// waits for or signals a process.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/linux/unique_fd.h"

namespace quill::linux_sys {

using Clock = std::chrono::steady_clock;

// Where one of a child's standard streams leads.
struct Stream {
  enum class Kind { kInherited, kNull, kDescriptor };
  Kind kind = Kind::kInherited;
  int fd = -1;  // kDescriptor: one of ours, which becomes the child's stream
};
inline Stream NullDevice() { return {Stream::Kind::kNull}; }
inline Stream Descriptor(int fd) { return {Stream::Kind::kDescriptor, fd}; }

struct SpawnPlan {
  // The program first: a path, or with `searchPath` a name looked up on PATH
  // (FindOnPath: its absolute entries only).
  std::vector<std::string> argv;
  bool searchPath = false;
  Stream input, output, error;
  int folder = -1;  // an open folder (O_PATH will do) to start in; -1: ours
  enum class Group {
    kOurs,
    kOwnGroup,    // a process group of its own, which EndGroup() ends whole
    kJoinGroup,   // the process group `joinGroup`, which EndGroup() ends
    kOwnSession,  // a session of its own, without our terminal
  };
  Group group = Group::kOurs;
  pid_t joinGroup = 0;  // kJoinGroup: a group of ours (a GroupGuard's)
  enum class Signals {
    kInherited,  // our mask and our ignored signals
    kUsual,      // SIGPIPE, SIGCHLD and SIGXFSZ at their defaults, none blocked
    kDefaults,   // every signal at its default, none blocked
  };
  Signals signals = Signals::kInherited;
  // It gets SIGTERM when this process ends, however it ends (strictly: when
  // the thread that started it ends).
  bool endsWithUs = false;
};

// How a child ended.
struct ChildEnd {
  enum class Kind {
    kExited,     // number: its exit status
    kSignalled,  // number: the signal
    kOther,      // number: the wait status
    kLost,       // the system had no end to give: it was never collected
  };
  Kind kind = Kind::kLost;
  int number = 0;
  bool Succeeded() const { return kind == Kind::kExited && number == 0; }
};

// The signal's short name ("KILL" for SIGKILL); empty where it has none.
std::string SignalName(int signal);

// Waits between two looks at a child where there is no event to wait on:
// briefly at first, since a child often finishes within a millisecond or two,
// then up to 2 ms at a time.
class Backoff {
 public:
  void Take();

 private:
  std::chrono::microseconds length_{50};
};

// A started program. One still running when its owner lets go is ended.
class Child {
 public:
  // Nothing, with errno set, when the program cannot be started.
  static std::optional<Child> Start(const SpawnPlan& plan);
  ~Child();
  Child(Child&& other) noexcept;
  Child& operator=(Child&& other) noexcept;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t Pid() const { return pid_; }
  // Whether it has ended; its end is left to collect.
  bool HasEnded() const;
  // Its end, collected, once it has ended; nothing while it runs.
  std::optional<ChildEnd> Poll();
  // A descriptor that poll() finds readable once it has ended, to wait on
  // beside others; -1 where the system gives none.
  int EndEvent() const { return endEvent_.Get(); }
  // Waits for its end until `deadline` (on EndEvent() where there is one);
  // nothing when it still runs then.
  std::optional<ChildEnd> WaitUntil(Clock::time_point deadline);
  // Kills it, and collects its end. Signals go to it alone (through its
  // pidfd, or while it is known to be uncollected), never to a process that
  // took its pid after the system reaped it.
  ChildEnd End();
  // Leaves it running on its own: neither ended nor waited for.
  void LetGo() { pid_ = -1; }
  // Asks it to end (SIGTERM), so that it can take back what it has half
  // done; kills it when it has not ended within `grace`. Collects its end.
  ChildEnd Terminate(Clock::duration grace);
  // Kills its process group (kOwnGroup, kJoinGroup), so everything it
  // started there goes with it, also once it has ended, and collects its
  // end.
  ChildEnd EndGroup();
  // Whether a process of its group lives on after it has ended: one that
  // it left behind. Collects every ended child of ours first.
  bool GroupLives() const;

 private:
  Child(pid_t pid, pid_t group, UniqueFd endEvent)
      : pid_(pid), group_(group), endEvent_(std::move(endEvent)) {}
  ChildEnd Collect();
  void Reset();
  // Waits for its end as `options` say (WNOHANG, WNOWAIT): 1 once ended,
  // `end` filled; 0 while it runs; -1 when it is no child to wait for.
  int Wait(int options, ChildEnd& end) const;
  // Sends it `signal` only while the process is known to be it; false when
  // it is not (ended, and perhaps reaped by the system).
  bool Signal(int signal) const;

  pid_t pid_ = -1;
  pid_t group_ = -1;             // its process group
  UniqueFd endEvent_;            // its pidfd
  std::optional<ChildEnd> end_;  // once collected
};

// A process that holds a child's input open (`held`, the writing end of
// its pipe) until Release(). It leads a process group of its own, which the
// child joins (kJoinGroup with Group()). Gone without that word, whatever
// became of this process, it kills that group, itself with it, so the child
// never sees the end of an input cut short. Started before the child, it
// holds the input from the child's first instant; and it waits for that
// word also until a child being started has become its program (or failed
// to), so that one joining the group then is not missed.
class GroupGuard {
 public:
  // Nothing, with errno set, when the system gives no process.
  static std::optional<GroupGuard> Start(int held);
  ~GroupGuard() { Collect(); }
  GroupGuard(GroupGuard&& other) noexcept
      : pid_(std::exchange(other.pid_, -1)),
        release_(std::move(other.release_)) {}
  GroupGuard& operator=(GroupGuard&& other) noexcept {
    if (this != &other) {
      Collect();
      pid_ = std::exchange(other.pid_, -1);
      release_ = std::move(other.release_);
    }
    return *this;
  }

  // The process group that a child joins to be guarded.
  pid_t Group() const { return pid_; }
  // The whole input is in the pipe: it lets go without killing anything.
  void Release();
  // Waits for it to end; without Release() it kills the group first.
  void Collect();

 private:
  GroupGuard(pid_t pid, UniqueFd release)
      : pid_(pid), release_(std::move(release)) {}

  pid_t pid_ = -1;
  UniqueFd release_;
};

// Orphans of our children come to this process instead of init, so that a
// process a child leaves behind can be watched.
void AdoptOrphans();
// Whether a child of ours is alive; ended ones are collected first.
bool HasLiveChild();

// Kills the process group `group`. Async-signal-safe.
void KillGroup(pid_t group);

}  // namespace quill::linux_sys
