// A stand-in notify-send on PATH, so that no notification service is
// needed.
#include "platform/notifier.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include "linux/process_state.h"
#include "temp_folder.h"

namespace {

using quill::testing::CapturedStandardError;
using quill::testing::ScopedEnv;
using quill::testing::TempFolder;

struct NotifyCase {
  const char* tail;  // of the stand-in, after it records its process
  const char* standardError;
};

// Where notify-send shows the notification nothing else is said; where it
// fails, or hangs and is ended, the notification goes to standard error.
TEST(NotifierTest, FallsBackToStandardErrorWhenNotifySendFailsOrHangs) {
  for (const NotifyCase& c :
       {NotifyCase{"exit 0", ""}, NotifyCase{"exit 1", "Title\nText\n"},
        NotifyCase{"exec /bin/sleep 600", "Title\nText\n"}}) {
    TempFolder bin;
    const auto stub =
        bin.Write("notify-send", "#!/bin/sh\necho $$ > '" + bin / "pid" +
                                     "'\n" + c.tail + "\n");
    ::chmod(stub.c_str(), 0755);
    ScopedEnv path("PATH", (bin / "").c_str());
    CapturedStandardError error;
    quill::CreateSystemNotifier()->Show({"Title", "Text", false});
    EXPECT_EQ(error.Text(), c.standardError) << c.tail;
    errno = 0;
    EXPECT_EQ(::kill(std::stoi(bin.Read("pid")), 0), -1)
        << c.tail << ": notify-send lives on";
    EXPECT_EQ(errno, ESRCH) << c.tail;
  }
}

}  // namespace
