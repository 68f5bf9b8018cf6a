#include "app/file_failure_text.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

using quill::FileFailure;
using Kind = FileFailure::Kind;

FileFailure System(int error) { return {Kind::kSystem, error}; }

TEST(FileFailureTextTest, ReasonSaysWhatTheSystemSaid) {
  const struct {
    FileFailure failure;
    const char* reason;
  } cases[] = {
      {System(ENOENT), "No such file or directory"},
      {System(EACCES), "Permission denied"},
      {System(EISDIR), "Is a directory"},
      {System(ENAMETOOLONG), "File name too long"},
      {System(EROFS), "Read-only file system"},
      {System(ENOSPC), "No space left on device"},
      {{Kind::kNotRegular, 0}, "Not a regular file"},
      {{Kind::kTooLarge, 0},
       "larger than the largest file that converts (3,221,225,463 bytes)"},
      {{Kind::kHeldOpen, 0}, "held open by another program"},
      {{Kind::kUnknown, 0}, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(quill::FileFailureReason(c.failure), c.reason) << c.reason;
  }
}

TEST(FileFailureTextTest, OptionLikeArgumentThatNamesNoFileGetsTheHint) {
  const std::string kHint =
      " (Quillverantix takes no options: the argument is the file to "
      "convert; see man Quillverantix)";
  const struct {
    const char* argument;
    FileFailure failure;
    std::string reason;
  } cases[] = {
      {"--help", System(ENOENT), "No such file or directory" + kHint},
      {"-v", System(ENOENT), "No such file or directory" + kHint},
      {"-v", System(EACCES), "Permission denied"},  // names a file
      {"help", System(ENOENT), "No such file or directory"},
      {"./-v", System(ENOENT), "No such file or directory"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(quill::OpenFailureReason(c.argument, c.failure), c.reason)
        << c.argument;
  }
}

TEST(FileFailureTextTest, CauseLineNamesTheFile) {
  EXPECT_EQ(quill::FileFailureCause("in/logo.png", "Is a directory"),
            "Quillverantix: in/logo.png: Is a directory");
}

}  // namespace
