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
// the summary shows it. The Windows program writes no such line.
TEST(SendToRoundTripTest, TheSummaryShowsWhyAFileFailed) {
  testing::FakeServices services;
  testing::CapturedOutput output;
  Services bound = services.Bind();
  const int status = RunQuillverantix("in/pic.png", bound);
  ASSERT_EQ(status, 1);

  const FileOutcome outcome{"",
                            "in/pic.png",
                            "pic.png",
                            true,
                            "",
                            ProgramEnd{ProgramEnd::Kind::kExited, status,
                                       output.Text() + output.Causes()}};
  const Notification shown = SummarizeSendTo({outcome});
  std::string text = std::string(kOutFilePrefix) + "in/pic.TXT\n" +
                     std::string(kCanNotOpenInput);
  if (kCausesOnStandardError)
    text += "\nQuillverantix: in/pic.png: No such file or directory";
  EXPECT_EQ(shown.title, "Quillverantix failed: pic.png");
  EXPECT_EQ(shown.text, text);
  EXPECT_TRUE(shown.failure);
}

}  // namespace
}  // namespace quill
