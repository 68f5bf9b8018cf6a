// The notifier of the companion's test build: instead of showing the
// notification it writes it to the file that QUILL_NOTIFICATION_RECORD
// names (a progress notification: QUILL_PROGRESS_RECORD), as UTF-8: the
// title, "failure" or "information", then the text.
#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/notifier.h"

namespace quill {
namespace {

void Record(const wchar_t* variable, const Notification& notification) {
  wchar_t path[MAX_PATH];
  const DWORD length = GetEnvironmentVariableW(variable, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return;
  std::FILE* file = _wfopen(path, L"wb");
  if (file == nullptr) return;
  const std::string record =
      notification.title + "\n" +
      (notification.failure ? "failure" : "information") + "\n" +
      notification.text;
  std::fwrite(record.data(), 1, record.size(), file);
  std::fclose(file);
}

class RecordingNotifier final : public Notifier {
 public:
  void ShowProgress(const Notification& notification) override {
    Record(L"QUILL_PROGRESS_RECORD", notification);
  }
  void Show(const Notification& notification) override {
    Record(L"QUILL_NOTIFICATION_RECORD", notification);
  }
};

}  // namespace

std::unique_ptr<Notifier> CreateSystemNotifier(std::chrono::milliseconds) {
  return std::make_unique<RecordingNotifier>();
}

}  // namespace quill
