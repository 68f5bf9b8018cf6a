#include "app/usage_screen.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

#include "app/quillverantix.h"
#include "capture.h"
#include "codec/base64.h"
#include "fake_services.h"
#include "platform/heap.h"
#include "test_names.h"
#include "usage_text.h"

namespace {

using quill::testing::CapturedOutput;
using quill::testing::EntriesBelow;
using quill::testing::FakeServices;
using quill::testing::FileManagerUsage;
using quill::testing::kBanner;
using quill::testing::kNoSendToFolder;
using quill::testing::kUsageUpToFolder;
using quill::testing::NoEntriesIn;
using quill::testing::OnConsole;
using quill::testing::TestHeap;
using quill::testing::TextTestName;

// One run of the program with doubles; records what had been printed, and
// whether the codec's buffers were gone, when the key wait began.
struct UsageRun : FakeServices {
  CapturedOutput output;
  TestHeap heap;
  // Stays nullopt when no wait happened, so a missing wait cannot pass for one that began with
  // nothing printed.
  std::optional<std::string> printedAtWait;
  bool buffersReleasedAtWait = false;

  // The Send To screen unless told otherwise: it is the one with a folder
  // and a wait.
  quill::SendToRoute route = quill::SendToRoute::kSendToShortcut;

  int Run(const char* firstArgument = nullptr) {
    keyboard.onWait = [this] {
      printedAtWait = output.Text();
      buffersReleasedAtWait = g_pFileBuffer == nullptr &&
                              g_pEncodeBuffer == nullptr &&
                              g_pDecodeBuffer == nullptr;
    };
    quill::Services services = Bind();
    services.sendToRoute = route;
    return quill::RunQuillverantix(firstArgument, services);
  }
};

struct FolderCase {
  const char* name;
  std::optional<std::string> sendTo;  // nullopt: the lookup fails
  std::string folderLine;
};

// GoogleTest calls this to show the parameter by name in its messages.
void PrintTo(const FolderCase& folder, std::ostream* out) {
  *out << folder.name;
}

class UsageScreenTest : public ::testing::TestWithParam<FolderCase> {};

TEST_P(UsageScreenTest, PrintsWholeScreenThenWaitsForOneKey) {
  UsageRun run;
  run.specialFolders.sendTo = GetParam().sendTo;
  EXPECT_EQ(run.Run(), 1);
  const std::string screen = kBanner + kUsageUpToFolder +
                             GetParam().folderLine + OnConsole("\r\n\r\n");
  EXPECT_EQ(run.output.Text(), screen);
  EXPECT_EQ(run.keyboard.waits, 1);
  EXPECT_EQ(run.printedAtWait, screen) << "all printed before the wait";
  EXPECT_TRUE(run.disk.files.empty()) << "no file touched";
  EXPECT_FALSE(run.clipboard.text.has_value());
}

// Where the file managers' entries are the way (Linux), the screen tells
// them and the companion's commands, and does not wait: a terminal stays
// open by itself. The folder service is not asked.
TEST(FileManagerUsageTest, PrintsTheEntriesAndDoesNotWait) {
  UsageRun run;
  run.route = quill::SendToRoute::kFileManagerEntries;
  run.specialFolders.sendTo = "C:\\SendTo";
  EXPECT_EQ(run.Run(), 1);
  EXPECT_EQ(run.output.Text(), kBanner + FileManagerUsage(NoEntriesIn("")));
  EXPECT_EQ(run.keyboard.waits, 0);
  EXPECT_TRUE(run.disk.files.empty()) << "no file touched";
  EXPECT_FALSE(run.clipboard.text.has_value());
}

// Where this copy's entries are, from the folder the program is in: the
// share/ beside its bin/, once every file manager's entry is there.
TEST(FileManagerUsageTest, SaysWhereThisCopysEntriesAre) {
  const std::set<std::string> installedBelowOpt = {
      "/opt/q/share/Thunar/sendto/quillverantix.desktop",
      "/opt/q/share/kio/servicemenus/quillverantix.desktop",
      "/opt/q/share/nemo/actions/quillverantix.nemo_action",
      "/opt/q/share/quillverantix/nautilus-script"};
  std::set<std::string> withoutNemo = installedBelowOpt;
  withoutNemo.erase("/opt/q/share/nemo/actions/quillverantix.nemo_action");
  struct Case {
    std::optional<std::string> programFolder;
    std::set<std::string> existing;
    std::string entryFolders;
  };
  const Case cases[] = {
      {"/opt/q/bin", installedBelowOpt, EntriesBelow("/opt/q/share")},
      {"/opt/q/bin", withoutNemo, NoEntriesIn("/opt/q/bin")},
      {"/opt/q/build", installedBelowOpt, NoEntriesIn("/opt/q/build")},
      {"/home/u/build/native", {}, NoEntriesIn("/home/u/build/native")},
      {std::nullopt, installedBelowOpt, NoEntriesIn("")},
  };
  for (const Case& c : cases) {
    UsageRun run;
    run.route = quill::SendToRoute::kFileManagerEntries;
    run.specialFolders.programFolder = c.programFolder;
    run.specialFolders.existing = c.existing;
    run.Run();
    EXPECT_EQ(run.output.Text(), kBanner + FileManagerUsage(c.entryFolders))
        << c.programFolder.value_or("(unknown)");
  }
}

// Used as a printf format, this path would come out altered.
const std::string kPercentPath = R"(C:\Users\a%sb%n\100%\SendTo)";
// 3 + 256 = 259 characters, which with a terminating zero fill the 260 of MAX_PATH.
const std::string kLongestPath = "C:\\" + std::string(256, 'x');

INSTANTIATE_TEST_SUITE_P(
    Folders, UsageScreenTest,
    ::testing::Values(FolderCase{"PercentSignsAndBackslashes", kPercentPath,
                                 kPercentPath},
                      FolderCase{"LongestPath", kLongestPath, kLongestPath},
                      FolderCase{"LookupFails", std::nullopt,
                                 "(there is no SendTo folder on this system)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UsageScreenBuffersTest, CodecBuffersAreReleasedBeforeTheWait) {
  UsageRun run;
  // Without real blocks here, null pointers at the wait would prove no release.
  g_pFileBuffer = static_cast<unsigned char*>(quill::HeapAllocate(11));
  g_pEncodeBuffer = static_cast<char*>(quill::HeapAllocate(12));
  g_pDecodeBuffer = static_cast<unsigned char*>(quill::HeapAllocate(13));
  run.Run();
  EXPECT_TRUE(run.buffersReleasedAtWait);
  // A pointer could be cleared without freeing its block; the heap's count covers that.
  EXPECT_EQ(run.heap.live, 0);
}

class ArgumentTest : public ::testing::TestWithParam<const char*> {};

// Any first argument, the empty one included, means a conversion.
TEST_P(ArgumentTest, ArgumentSkipsTheScreen) {
  UsageRun run;
  // The status is left unchecked, as only the missing screen and wait matter here.
  run.Run(GetParam());
  EXPECT_EQ(run.keyboard.waits, 0);
  EXPECT_EQ(run.output.Text().find("Usage:"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(FirstArguments, ArgumentTest,
                         ::testing::Values("", "in/pic.png"),
                         [](const auto& info) {
                           // "" becomes "Empty" and "in/pic.png" becomes "in_slash_pic_dot_png".
                           return TextTestName(info.param);
                         });

}  // namespace
