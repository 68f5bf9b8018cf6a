// The helper programs are replaced by stand-in scripts on PATH, so these
// tests need no desktop; the end-to-end tests use a real X server.
#include "platform/clipboard.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <optional>

#include "temp_folder.h"

namespace {

using quill::testing::TempFolder;

// Sets or clears an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    value ? ::setenv(name, value, 1) : ::unsetenv(name);
  }
  ~ScopedEnv() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

class ClipboardTest : public ::testing::Test {
 protected:
  // A stand-in helper that records its arguments and its input in the
  // folder, then runs `tail` (shell commands).
  void AddHelper(const std::string& name, const std::string& tail = "exit 0") {
    const std::string script =
        "#!/bin/sh\n"
        "printf '%s\\n' \"$0\" \"$@\" > '" +
        bin_ / (name + ".args") +
        "'\n"
        "/bin/cat > '" +
        bin_ / (name + ".input") + "'\n" + tail + "\n";
    const auto path = bin_.Write(name, script);
    ::chmod(path.c_str(), 0755);
  }
  std::string Recorded(const std::string& file) { return bin_.Read(file); }

  bool Copy(const std::string& text) {
    return quill::CreateSystemClipboard()->SetText(text.c_str(), text.size());
  }

  TempFolder bin_;
  std::string Folder() {
    const std::string slash = bin_ / "";
    return slash.substr(0, slash.size() - 1);
  }
  ScopedEnv path_{"PATH", Folder().c_str()};
  ScopedEnv wayland_{"WAYLAND_DISPLAY", nullptr};
  ScopedEnv display_{"DISPLAY", nullptr};
};

TEST_F(ClipboardTest, WaylandHandsTextToWlCopy) {
  AddHelper("wl-copy");
  AddHelper("xclip");
  ScopedEnv wayland("WAYLAND_DISPLAY", "wayland-0");
  ScopedEnv display("DISPLAY", ":0");
  const std::string text(200000, 'Q');  // more than a pipe holds at once
  ASSERT_TRUE(Copy(text));
  EXPECT_EQ(Recorded("wl-copy.args"),
            bin_ / "wl-copy" + "\n--type\ntext/plain\n");
  EXPECT_EQ(Recorded("wl-copy.input"), text);
}

TEST_F(ClipboardTest, X11PrefersXclipThenXsel) {
  ScopedEnv display("DISPLAY", ":0");
  AddHelper("xsel");
  ASSERT_TRUE(Copy("AAAA"));
  EXPECT_EQ(Recorded("xsel.args"), bin_ / "xsel" + "\n--clipboard\n--input\n");

  AddHelper("xclip");
  ASSERT_TRUE(Copy("TQ=="));
  EXPECT_EQ(Recorded("xclip.args"),
            bin_ / "xclip" + "\n-selection\nclipboard\n-in\n");
  EXPECT_EQ(Recorded("xclip.input"), "TQ==");
}

TEST_F(ClipboardTest, FailsWithoutASessionOrHelper) {
  AddHelper("xclip");
  EXPECT_FALSE(Copy("AAAA")) << "no DISPLAY and no WAYLAND_DISPLAY";

  ScopedEnv wayland("WAYLAND_DISPLAY", "wayland-0");
  EXPECT_FALSE(Copy("AAAA")) << "Wayland without wl-copy or X";
}

TEST_F(ClipboardTest, FailsWhenTheHelperFailsOrHangs) {
  ScopedEnv display("DISPLAY", ":0");
  AddHelper("xclip", "exit 1");
  EXPECT_FALSE(Copy("AAAA"));

  // A helper that never reads its input nor exits is given up on.
  const auto path = bin_.Write("xclip", "#!/bin/sh\nexec /bin/sleep 60\n");
  ::chmod(path.c_str(), 0755);
  EXPECT_FALSE(Copy(std::string(1 << 20, 'A')));
}

}  // namespace
