// The program's console output read back by the Send To companion: a run
// of the program against the doubles, its captured output handed to the
// companion's summary as what the program printed. The two meet only in
// these texts, which each build prints with its own line ends.
#include <gtest/gtest.h>

#include <string>

#include "app/messages.h"
#include "app/quillverantix.h"
#include "app/sendto_summary.h"
#include "capture.h"
#include "fake_services.h"

namespace quill {
namespace {

TEST(SendToRoundTripTest, TheSummaryReadsWhatTheProgramPrinted) {
  const struct {
    bool clipboardRefuses;
    int status;
    const char* title;
    std::string_view clipboardLine;
  } cases[] = {
      {false, 0, "Quillverantix: pic.png", kCopiedMessage},
      {true, 1, "Quillverantix failed: pic.png", kNotCopiedMessage},
  };
  for (const auto& c : cases) {
    testing::FakeServices services;
    services.disk.files["in/pic.png"] = "Many";
    services.clipboard.refuses = c.clipboardRefuses;
    testing::CapturedOutput output;
    Services bound = services.Bind();
    const int status = RunQuillverantix("in/pic.png", bound);
    ASSERT_EQ(status, c.status);

    const FileOutcome outcome{
        "",
        "in/pic.png",
        "pic.png",
        true,
        "",
        ProgramEnd{ProgramEnd::Kind::kExited, status, output.Text()}};
    const Notification shown = SummarizeSendTo({outcome});
    EXPECT_EQ(shown.title, c.title);
    EXPECT_EQ(shown.text, std::string(kOutFilePrefix) + "in/pic.TXT\n" +
                              std::string(c.clipboardLine))
        << output.Text();
    EXPECT_EQ(shown.failure, c.clipboardRefuses);
  }
}

// The Linux companion reads the program's standard output and error from
// one pipe: the line that says why a file failed follows its message, and
// the summary shows its reason beside the message, the file's name found
// whole, so that a name's line breaks pass for no message. The Windows
// program writes no such line.
TEST(SendToRoundTripTest, TheSummaryShowsWhyAFileFailed) {
  const std::string tricky = "in/b\n" + std::string(kCopiedMessage) + "\nc.png";
  const struct {
    std::string argument;
    std::string name;  // the file's bare name
    bool outputFails;
    std::string text;
    std::string cause;
  } cases[] = {
      {"in/pic.png", "pic.png", false,
       std::string(kOutFilePrefix) + "in/pic.TXT\n" +
           std::string(kCanNotOpenInput),
       ": No such file or directory"},
      {"in/pic.png", "pic.png", true,
       std::string(kOutFilePrefix) + "in/pic.TXT\n" +
           std::string(kCopiedMessage) + "\nCan not create output file",
       ": Permission denied"},
      {tricky, "c.png", false,
       std::string(kOutFilePrefix) + "in/b\\n" + std::string(kCopiedMessage) +
           "\\nc.TXT\n" + std::string(kCanNotOpenInput),
       ": No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    testing::FakeServices services;
    if (c.outputFails) {
      services.disk.files[c.argument] = "Many";
      services.disk.refuseCreate = true;
    }
    testing::CapturedOutput output;
    Services bound = services.Bind();
    const int status = RunQuillverantix(c.argument.c_str(), bound);
    ASSERT_EQ(status, 1);

    const FileOutcome outcome{"",
                              c.argument,
                              c.name,
                              true,
                              "",
                              ProgramEnd{ProgramEnd::Kind::kExited, status,
                                         output.Text() + output.Causes()}};
    const Notification shown = SummarizeSendTo({outcome});
    EXPECT_EQ(shown.text, c.text + (kCausesOnStandardError ? c.cause : ""));
    EXPECT_EQ(shown.title, "Quillverantix failed: " + c.name);
    EXPECT_TRUE(shown.failure);
  }
}

}  // namespace
}  // namespace quill
