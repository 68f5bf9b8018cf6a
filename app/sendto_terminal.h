// The companion's outcome also where a person runs it from a terminal: the
// summary written on standard error when that is a terminal, whatever the
// notification did, in the notification's words.
#pragma once

#include <string>

#include "platform/notifier.h"

namespace quill {

// Shows each notification through `shown`; each summary (Show(), not the
// progress) is also written on standard error when `terminal` is true.
class TerminalEchoNotifier final : public Notifier {
 public:
  TerminalEchoNotifier(Notifier& shown, bool terminal)
      : shown_(shown), terminal_(terminal) {}
  void ShowProgress(const Notification& notification) override;
  void Show(const Notification& notification) override;

 private:
  Notifier& shown_;
  bool terminal_;
};

}  // namespace quill
