// The notifier of the companion's test build: instead of showing the
// notification it writes it to the file that QUILL_NOTIFICATION_RECORD
// names, as UTF-8: the title, "failure" or "information", then the text.
#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/notifier.h"

namespace quill {
namespace {

class RecordingNotifier final : public Notifier {
 public:
  void Show(const Notification& notification) override {
    wchar_t path[MAX_PATH];
    const DWORD length =
        GetEnvironmentVariableW(L"QUILL_NOTIFICATION_RECORD", path, MAX_PATH);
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
};

}  // namespace

std::unique_ptr<Notifier> CreateSystemNotifier() {
  return std::make_unique<RecordingNotifier>();
}

}  // namespace quill
