// A session bus of the test's own (dbus-daemon), with a stand-in
// notification service on it that records what it receives
// (fake_notification_service.py), for the Linux notifier's tests; and a
// stand-in bus that floods its client with messages (flooding_bus.py).
#pragma once

#include <signal.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "temp_folder.h"

namespace quill::testing {

// The next line that `output` gives, without its line end.
inline std::string FirstLine(FILE* output) {
  char line[1024] = "";
  if (std::fgets(line, sizeof line, output) == nullptr) return {};
  std::string text = line;
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

class PrivateBus {
 public:
  PrivateBus() {
    // The usual session bus, listening in the test's folder.
    FILE* daemon = ::popen(("dbus-daemon --session --fork --print-address=1 "
                            "--print-pid=1 --address='unix:dir=" +
                            folder_ / "" + "' 2>/dev/null")
                               .c_str(),
                           "r");
    if (daemon == nullptr) return;
    address_ = FirstLine(daemon);
    const std::string pid = FirstLine(daemon);
    daemonPid_ = pid.empty() ? -1 : std::stoi(pid);
    ::pclose(daemon);
  }
  ~PrivateBus() {
    StopService();
    if (daemonPid_ > 0) ::kill(daemonPid_, SIGTERM);
  }
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  const std::string& Address() const { return address_; }

  // Starts the stand-in service, recording into Records(); true once it
  // serves. `refuse`: it answers each notification with an error; `slow`:
  // each answer comes 2 seconds late.
  bool StartService(bool refuse = false, bool slow = false) {
    ::mkdir(Records().c_str(), 0700);
    service_ = ::popen(("DBUS_SESSION_BUS_ADDRESS='" + address_ +
                        "' exec /usr/bin/python3 '" QUILL_FAKE_SERVICE "' '" +
                        Records() + "'" + (refuse ? " --refuse" : "") +
                        (slow ? " --slow" : "") + " & echo $!; wait")
                           .c_str(),
                       "r");
    if (service_ == nullptr) return false;
    const std::string pid = FirstLine(service_);
    servicePid_ = pid.empty() ? -1 : std::stoi(pid);
    return FirstLine(service_) == "ready";
  }
  // Stops the service as a debugger or a frozen desktop would: it stays on
  // the bus and never answers.
  void FreezeService() { ::kill(servicePid_, SIGSTOP); }
  void StopService() {
    if (service_ == nullptr) return;
    ::kill(servicePid_, SIGKILL);
    ::pclose(service_);
    service_ = nullptr;
  }

  std::string Records() const { return folder_ / "records"; }

 private:
  TempFolder folder_;
  std::string address_;
  pid_t daemonPid_ = -1;
  FILE* service_ = nullptr;
  pid_t servicePid_ = -1;
};

// A stand-in bus that lets its client in and then sends it signals without
// end (for `seconds`), answering no call.
class FloodingBus {
 public:
  explicit FloodingBus(int seconds) {
    peer_ = ::popen(
        ("exec /usr/bin/python3 '" QUILL_FLOODING_BUS "' '" + folder_ / "bus" +
         "' " + std::to_string(seconds) + " & echo $!; wait")
            .c_str(),
        "r");
    if (peer_ == nullptr) return;
    const std::string pid = FirstLine(peer_);
    peerPid_ = pid.empty() ? -1 : std::stoi(pid);
    ready_ = FirstLine(peer_) == "ready";
  }
  ~FloodingBus() {
    if (peer_ == nullptr) return;
    ::kill(peerPid_, SIGKILL);
    ::pclose(peer_);
  }
  FloodingBus(const FloodingBus&) = delete;
  FloodingBus& operator=(const FloodingBus&) = delete;

  bool Ready() const { return ready_; }
  std::string Address() const { return "unix:path=" + folder_ / "bus"; }

 private:
  TempFolder folder_;
  FILE* peer_ = nullptr;
  pid_t peerPid_ = -1;
  bool ready_ = false;
};

}  // namespace quill::testing
