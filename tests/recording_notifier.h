// A notifier that records what the companion would show, for the tests of
// its runs (both modes).
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "platform/notifier.h"

namespace quill::testing {

class RecordingNotifier final : public Notifier {
 public:
  std::vector<Notification> progress;
  std::vector<Notification> shown;
  void ShowProgress(const Notification& notification) override {
    ASSERT_TRUE(shown.empty()) << "progress after the outcome";
    progress.push_back(notification);
  }
  void Show(const Notification& notification) override {
    shown.push_back(notification);
  }
};

}  // namespace quill::testing
