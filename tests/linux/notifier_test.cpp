// The Linux notifier against a session bus of the test's own, with a
// stand-in notification service that records what it receives, or none.
#include "platform/notifier.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <optional>

#include "app/sendto_limits.h"
#include "linux/private_bus.h"
#include "linux/process_state.h"

namespace {

// The limit the companion gives its notifier, which these cases' timings
// (a service 2 s late still in time, a stopped one given up on) are set by.
constexpr auto kShippedLimit = quill::kShippedWatchLimits.notificationLimit;

using quill::Notification;
using quill::testing::CapturedStandardError;
using quill::testing::FloodingBus;
using quill::testing::PrivateBus;
using quill::testing::ScopedEnv;
using quill::testing::TempFolder;

// What the service records of one notification.
std::string Record(int urgency, std::uint32_t replaces,
                   const std::string& title, const std::string& body) {
  return "Quillverantix\n" + std::to_string(replaces) + "\nedit-copy\n" +
         std::to_string(urgency) + "\n" + title + "\n" + body + "\n";
}

std::vector<std::string> Records(const PrivateBus& bus) {
  std::vector<std::string> records;
  const std::string folder = bus.Records();
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().string());
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    std::ifstream in(name, std::ios::binary);
    records.emplace_back(std::istreambuf_iterator<char>(in),
                         std::istreambuf_iterator<char>());
  }
  return records;
}

// Texts reach the service byte for byte: escapes that the names' own
// escaping wrote stay escapes ("\n", "\101", "\377"), nothing is read into
// them; only the markup's own characters are written as markup.
TEST(NotifierTest, TheServiceReceivesTheTextsExactly) {
  PrivateBus bus;
  ASSERT_TRUE(bus.StartService());
  ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", bus.Address().c_str());
  CapturedStandardError error;
  const Notification shown{
      "Quillverantix: line\\nbreak.png",
      "OutFile: /home/me/back\\101slash.TXT\nbad\\377byte & <b>Grüße</b>",
      true};
  quill::CreateSystemNotifier(kShippedLimit)->Show(shown);
  EXPECT_EQ(error.Text(), "");
  ASSERT_EQ(Records(bus).size(), 1u);
  EXPECT_EQ(Records(bus)[0],
            Record(2, 0, "Quillverantix: line\\nbreak.png",
                   "OutFile: /home/me/back\\101slash.TXT\nbad\\377byte &amp; "
                   "&lt;b&gt;Grüße&lt;/b&gt;"));
}

// The word that work goes on is shown without waiting for the service, and
// the outcome takes its place.
TEST(NotifierTest, TheOutcomeReplacesTheProgressNotification) {
  PrivateBus bus;
  ASSERT_TRUE(bus.StartService());
  ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", bus.Address().c_str());
  auto notifier = quill::CreateSystemNotifier(kShippedLimit);
  notifier->ShowProgress({"Working", "Still", false});
  notifier->Show({"Done", "Text", false});
  const auto records = Records(bus);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0], Record(1, 0, "Working", "Still"));
  EXPECT_EQ(records[1], Record(1, 1, "Done", "Text"));
}

// A service that answers each call late, within its deadline, has shown
// both: the wait for the first answer takes nothing from the outcome's own
// deadline, and the outcome is not shown a second time elsewhere.
TEST(NotifierTest, ASlowServiceShowsTheOutcomeWithinItsOwnDeadline) {
  PrivateBus bus;
  ASSERT_TRUE(bus.StartService(/*refuse=*/false, /*slow=*/true));
  ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", bus.Address().c_str());
  ScopedEnv display("DISPLAY", nullptr);
  CapturedStandardError error;
  auto notifier = quill::CreateSystemNotifier(kShippedLimit);
  notifier->ShowProgress({"Working", "Still", false});
  notifier->Show({"Done", "Text", false});
  EXPECT_EQ(error.Text(), "");
  const auto records = Records(bus);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[1], Record(1, 1, "Done", "Text"));
}

// A service that never answers holds the word that work goes on for no
// time at all (the watch over the run goes on), and the outcome for no
// longer than its own deadline.
TEST(NotifierTest, AStoppedServiceDoesNotHoldTheProgressNotification) {
  PrivateBus bus;
  ASSERT_TRUE(bus.StartService());
  bus.FreezeService();
  ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", bus.Address().c_str());
  ScopedEnv display("DISPLAY", nullptr);
  CapturedStandardError error;
  auto notifier = quill::CreateSystemNotifier(kShippedLimit);
  const auto start = std::chrono::steady_clock::now();
  notifier->ShowProgress({"Working", "Still", false});
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  notifier->Show({"Done", "Text", false});
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(error.Text(), "Done\nText\n");
}

// Where no notification can be shown the outcome goes to standard error,
// within a few seconds whatever the bus or the service does: no bus, no
// service, one that refuses it, one that never answers, a bus that never
// stops sending (the waits end at their deadline however busy the
// connection keeps them), and text the bus cannot carry. The notifier's
// limit is the test's own: a service that never answers is given all of
// it, and the bound leaves nine seconds past it for a busy machine, far
// short of the 25 s that a wait the limit did not end would take at the
// least (the bus libraries' own limit), or of the flood's 30 s.
TEST(NotifierTest, FallsBackToStandardErrorWithinSeconds) {
  constexpr std::chrono::milliseconds kLimit{1000};
  constexpr std::chrono::seconds kBound{10};
  enum class Service { kNoBus, kNone, kRefusing, kFrozen, kFlooding, kServing };
  struct Case {
    const char* name;
    Service service;
    Notification notification;
    bool waitsTheLimit;  // no answer ever comes
  };
  for (const Case& c :
       {Case{"no bus", Service::kNoBus, {"Title", "Text", false}, false},
        Case{"no service", Service::kNone, {"Title", "Text", false}, false},
        Case{"refusing", Service::kRefusing, {"Title", "Text", false}, false},
        Case{"frozen", Service::kFrozen, {"Title", "Text", false}, true},
        Case{"flooding", Service::kFlooding, {"Title", "Text", false}, true},
        Case{"invalid UTF-8",
             Service::kServing,
             {"Title", "Te\xFFxt", false},
             false}}) {
    PrivateBus bus;
    if (c.service == Service::kRefusing || c.service == Service::kFrozen ||
        c.service == Service::kServing) {
      ASSERT_TRUE(bus.StartService(c.service == Service::kRefusing)) << c.name;
    }
    if (c.service == Service::kFrozen) bus.FreezeService();
    // It floods for far longer than the bound.
    std::optional<FloodingBus> flooding;
    if (c.service == Service::kFlooding) {
      flooding.emplace(30);
      ASSERT_TRUE(flooding->Ready()) << c.name;
    }
    TempFolder none;
    const std::string address =
        c.service == Service::kNoBus      ? "unix:path=" + none / "bus"
        : c.service == Service::kFlooding ? flooding->Address()
                                          : bus.Address();
    ScopedEnv busAddress("DBUS_SESSION_BUS_ADDRESS", address.c_str());
    ScopedEnv display("DISPLAY", nullptr);
    CapturedStandardError error;
    const auto start = std::chrono::steady_clock::now();
    quill::CreateSystemNotifier(kLimit)->Show(c.notification);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, kBound) << c.name;
    if (c.waitsTheLimit) {
      EXPECT_GE(took, kLimit) << c.name;
    }
    EXPECT_EQ(error.Text(),
              c.notification.title + "\n" + c.notification.text + "\n")
        << c.name;
  }
}

// Where no notification can be shown but a display can, a dialog shows the
// outcome with its texts exactly as given, and is not waited for.
TEST(NotifierTest, ADialogShowsTheOutcomeWhereNoNotificationCan) {
  TempFolder bin, none;
  const auto stub = bin.Write(
      "xmessage",
      "#!/bin/sh\necho $$ >'" + bin / "pid" + "'\nprintf '%s\\n' \"$@\" >'" +
          bin / "arguments" + "'\ncat >'" + bin / "text.part" + "'\nmv '" +
          bin / "text.part" + "' '" + bin / "text" + "'\nexec sleep 600\n");
  ::chmod(stub.c_str(), 0755);
  const std::string searched = bin / "" + ":/usr/bin:/bin";
  ScopedEnv path("PATH", searched.c_str());
  ScopedEnv display("DISPLAY", ":99");
  const std::string noBus = "unix:path=" + none / "bus";
  ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", noBus.c_str());
  CapturedStandardError error;
  quill::CreateSystemNotifier(kShippedLimit)
      ->Show({"Quillverantix failed: a\\nb & <c>.png",
              "OutFile: a\\101.TXT\nWhy", true});
  EXPECT_EQ(
      error.Text(),
      "Quillverantix failed: a\\nb & <c>.png\nOutFile: a\\101.TXT\nWhy\n");
  for (int i = 0; i < 100 && !std::filesystem::exists(bin / "text"); ++i)
    ::usleep(50000);
  EXPECT_EQ(
      bin.Read("text"),
      "Quillverantix failed: a\\nb & <c>.png\n\nOutFile: a\\101.TXT\nWhy\n");
  EXPECT_EQ(bin.Read("arguments"),
            "-title\nQuillverantix\n-center\n-xrm\n*international: "
            "true\n-file\n-\n");
  // It stays open, on its own, until the user closes it.
  const pid_t dialog = std::stoi(bin.Read("pid"));
  EXPECT_EQ(::kill(dialog, SIGTERM), 0) << "the dialog did not stay open";
}

}  // namespace
