#include "platform/notifier.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

extern char** environ;

namespace quill {
namespace {

// Notification bodies may carry markup: a name's own <, > and & must show
// as themselves.
std::string EscapeMarkup(const std::string& text) {
  std::string escaped;
  for (const char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

// Runs notify-send from PATH; false when it is not there or did not show
// the notification (no notification service, say).
bool NotifySend(const Notification& notification) {
  std::string appName = "--app-name=Quillverantix";
  std::string icon = "--icon=edit-copy";
  std::string urgency =
      notification.failure ? "--urgency=critical" : "--urgency=normal";
  std::string endOfOptions = "--";
  std::string title = notification.title;
  std::string body = EscapeMarkup(notification.text);
  char program[] = "notify-send";
  char* argv[] = {program,
                  appName.data(),
                  icon.data(),
                  urgency.data(),
                  endOfOptions.data(),
                  title.data(),
                  body.data(),
                  nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null",
                                   O_RDONLY, 0);
  pid_t pid = 0;
  const int error =
      ::posix_spawnp(&pid, program, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return false;
  int status = 0;
  pid_t result;
  do result = ::waitpid(pid, &status, 0);
  while (result < 0 && errno == EINTR);
  return result == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class DesktopNotifier final : public Notifier {
 public:
  void ShowProgress(const Notification& notification) override {
    Show(notification);
  }

  void Show(const Notification& notification) override {
    if (NotifySend(notification)) return;
    // Where no notification can be shown: the title and text, each line of
    // its own, on standard error.
    std::fprintf(stderr, "%s\n%s\n", notification.title.c_str(),
                 notification.text.c_str());
    std::fflush(stderr);
  }
};

}  // namespace

std::unique_ptr<Notifier> CreateSystemNotifier() {
  return std::make_unique<DesktopNotifier>();
}

}  // namespace quill
