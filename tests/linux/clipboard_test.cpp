// The helper programs are replaced by stand-in scripts on PATH, so these
// tests need no desktop; the end-to-end tests use a real X server.
#include "platform/clipboard.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "linux/process_state.h"
#include "platform/linux/clipboard_helpers.h"
#include "temp_folder.h"

namespace {

using quill::testing::CapturedStandardError;
using quill::testing::ScopedEnv;
using quill::testing::TempFolder;

class ClipboardTest : public ::testing::Test {
 protected:
  // A real helper leaves a process behind that serves the selection, then
  // exits with success. The stand-in's server is a sleep, started in the
  // background: in the helper's process group (as xclip's), or where `how`
  // (a command prefix) moves it, such as a session of its own (as xsel's).
  // The helper exits only once its server is there, so that what is checked
  // is where the server is. The fixture ends them all.
  std::string Serve(const char* how = "") {
    const std::string servers = bin_ / "servers";
    return std::string(how) +
           "/bin/sh -c 'echo $$ >> \"$1\"; : > \"$1.$2\"; exec /bin/sleep 60' "
           "- '" +
           servers + "' $$ </dev/null >/dev/null 2>&1 &\nwhile [ ! -e '" +
           servers + ".'$$ ]; do /bin/sleep 0.01; done\nexit 0";
  }
  ~ClipboardTest() override {
    std::istringstream servers(Recorded("servers"));
    for (pid_t server; servers >> server;) {
      ::kill(server, SIGKILL);
      ::waitpid(server, nullptr, 0);
    }
  }

  // A stand-in helper that records its arguments and its input in the
  // folder, then runs `tail` (shell commands); by default it leaves a
  // server behind and exits with success.
  void AddHelper(const std::string& name, std::string tail = {}) {
    if (tail.empty()) tail = Serve();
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

// True once `pid` has ended (a zombie counts as ended).
bool HasEnded(pid_t pid) {
  for (int attempt = 0; attempt < 200; ++attempt) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string pidField, name, state;
    if (!(stat >> pidField >> name >> state) || state == "Z") return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST_F(ClipboardTest, FailsWhenTheHelperFailsOrHangs) {
  ScopedEnv display("DISPLAY", ":0");
  AddHelper("xclip", "exit 1");
  EXPECT_FALSE(Copy("AAAA"));

  // A helper that never reads its input nor exits is given up on, and
  // whatever it started ends with it.
  const auto path =
      bin_.Write("xclip", "#!/bin/sh\n/bin/sleep 60 &\necho $! > '" +
                              bin_ / "child" + "'\nexec /bin/sleep 60\n");
  ::chmod(path.c_str(), 0755);
  EXPECT_FALSE(Copy(std::string(1 << 20, 'A')));
  const pid_t child = std::stoi(Recorded("child"));
  EXPECT_TRUE(HasEnded(child)) << "the helper's own child lives on";
}

// A helper started ahead of the text gets it; one whose text never comes is
// ended before it sees the end of its input, so it takes no selection.
TEST_F(ClipboardTest, HelperStartedAheadTakesTheTextOrNothing) {
  ScopedEnv display("DISPLAY", ":0");
  const auto path = bin_.Write(
      "xclip", "#!/bin/sh\necho $$ > '" + bin_ / "pid" + "'\n/bin/cat > '" +
                   bin_ / "input" + "'\n/bin/touch '" + bin_ / "done" + "'\n" +
                   Serve() + "\n");
  ::chmod(path.c_str(), 0755);

  auto clipboard = quill::CreateSystemClipboard();
  clipboard->Prepare();
  ASSERT_TRUE(clipboard->SetText("TWFu", 4));
  EXPECT_EQ(Recorded("input"), "TWFu");

  // Given no text, or a text that is never finished.
  for (const bool givenParts : {false, true}) {
    std::filesystem::remove(bin_ / "done");
    std::filesystem::remove(bin_ / "pid");
    clipboard = quill::CreateSystemClipboard();
    clipboard->Prepare();
    for (int i = 0; i < 500 && Recorded("pid").empty(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (givenParts) {
      const auto text = clipboard->StartText(8);
      ASSERT_TRUE(text->Add("TWFu", 4));
      ASSERT_TRUE(text->Add("TWE=", 4));
    }
    clipboard.reset();
    ASSERT_FALSE(Recorded("pid").empty()) << "the helper did not start";
    EXPECT_TRUE(HasEnded(std::stoi(Recorded("pid")))) << givenParts;
    EXPECT_FALSE(std::filesystem::exists(bin_ / "done"))
        << "the helper saw the end of a text cut short; parts: " << givenParts;
  }
}

// Handed over in parts, the text reaches the helper in order and as each
// part was when it was handed over: the caller reuses one block for all of
// them, before the helper (which waits a moment first) has read any.
TEST_F(ClipboardTest, PartsReachTheHelperAsTheyWereHandedOver) {
  ScopedEnv display("DISPLAY", ":0");
  const auto path =
      bin_.Write("xclip", "#!/bin/sh\n/bin/sleep 0.3\n/bin/cat > '" +
                              bin_ / "xclip.input" + "'\n" + Serve() + "\n");
  ::chmod(path.c_str(), 0755);
  auto clipboard = quill::CreateSystemClipboard();
  clipboard->Prepare();
  const auto text = clipboard->StartText(3 * 200000);
  ASSERT_NE(text, nullptr);
  std::string block(200000, ' ');
  std::string whole;
  for (const char c : {'A', 'B', 'C'}) {
    std::fill(block.begin(), block.end(), c);
    ASSERT_TRUE(text->Add(block.data(), block.size()));
    whole += block;
  }
  std::fill(block.begin(), block.end(), 'x');
  ASSERT_TRUE(text->Finish());
  EXPECT_EQ(Recorded("xclip.input"), whole);
}

// A helper that cannot reach its display quits without taking anything;
// the next one gets the whole text from its start, also when parts of it
// went into the first one's pipe meanwhile. One that fails after it took a
// long text is the last one tried: the text is not kept whole.
TEST_F(ClipboardTest, NextHelperGetsTheWholeTextInPartsWhileTheFirstTookNone) {
  ScopedEnv wayland("WAYLAND_DISPLAY", "wayland-stale");
  ScopedEnv display("DISPLAY", ":0");
  AddHelper("xclip");
  struct Case {
    const char* firstHelper;
    bool copied;
  };
  for (const Case& c :
       {Case{"#!/bin/sh\n/bin/sleep 0.3\nexit 1\n", true},
        Case{"#!/bin/sh\n/bin/cat > /dev/null\nexit 1\n", false}}) {
    std::filesystem::remove(bin_ / "xclip.input");
    const auto path = bin_.Write("wl-copy", c.firstHelper);
    ::chmod(path.c_str(), 0755);
    const auto text = quill::CreateSystemClipboard()->StartText(4 << 20);
    std::string part(1 << 20, ' '), whole;
    for (const char letter : {'A', 'B', 'C', 'D'}) {
      std::fill(part.begin(), part.end(), letter);
      text->Add(part.data(), part.size());
      whole += part;
    }
    EXPECT_EQ(text->Finish(), c.copied) << c.firstHelper;
    EXPECT_EQ(Recorded("xclip.input"), c.copied ? whole : "") << c.firstHelper;
  }
}

// Killed outright, before the text or in the middle of it, the program
// leaves behind no helper that sees the end of its input: the helper would
// take a selection of whatever it had. The stand-in waits until the test
// has killed the program before it reads on.
TEST_F(ClipboardTest, HelperOfAKilledProgramNeverSeesTheEnd) {
  ScopedEnv display("DISPLAY", ":0");
  const auto path = bin_.Write(
      "xclip", "#!/bin/sh\necho $$ > '" + bin_ / "pid" +
                   "'\n/bin/dd bs=4096 count=1 status=none > /dev/null\n"
                   "/bin/touch '" +
                   bin_ / "read" + "'\nwhile [ ! -e '" + bin_ / "killed" +
                   "' ]; do /bin/sleep 0.01; done\n" +
                   "/bin/cat > /dev/null\n/bin/touch '" + bin_ / "done" +
                   "'\n");
  ::chmod(path.c_str(), 0755);
  for (const bool handingOver : {false, true}) {
    for (const char* name : {"pid", "read", "killed", "done"})
      std::filesystem::remove(bin_ / name);
    const pid_t program = ::fork();
    ASSERT_NE(program, -1);
    if (program == 0) {
      auto clipboard = quill::CreateSystemClipboard();
      clipboard->Prepare();
      if (handingOver) {
        const std::string text(8 << 20, 'T');  // more than the pipe holds
        clipboard->SetText(text.c_str(), text.size());
      }
      ::pause();  // killed before the helper reads on
    }
    for (int i = 0; i < 500 && Recorded("pid").empty(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_FALSE(Recorded("pid").empty()) << "the helper did not start";
    // In the middle of the text once the helper has had some of it.
    for (int i = 0;
         handingOver && i < 500 && !std::filesystem::exists(bin_ / "read"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ::kill(program, SIGKILL);
    ::waitpid(program, nullptr, 0);
    bin_.Write("killed", "");
    EXPECT_TRUE(HasEnded(std::stoi(Recorded("pid")))) << handingOver;
    EXPECT_FALSE(std::filesystem::exists(bin_ / "done"))
        << "the helper saw the end of its input; handing over: " << handingOver;
  }
}

// In a session with both, a helper that cannot reach its display gives way
// to the next one.
TEST_F(ClipboardTest, TriesTheNextHelperWhenOneFails) {
  ScopedEnv wayland("WAYLAND_DISPLAY", "wayland-stale");
  ScopedEnv display("DISPLAY", ":0");
  AddHelper("wl-copy", "exit 1");
  AddHelper("xclip", "exit 1");
  AddHelper("xsel");
  ASSERT_TRUE(Copy("TWE="));
  EXPECT_EQ(Recorded("wl-copy.input"), "TWE=");
  EXPECT_EQ(Recorded("xsel.input"), "TWE=");
}

// A helper that reads slowly but steadily is waited for, however long the
// whole hand-off takes.
TEST_F(ClipboardTest, WaitsForASlowButSteadyHelper) {
  ScopedEnv display("DISPLAY", ":0");
  const auto path =
      bin_.Write("xclip",
                 "#!/bin/sh\nfor i in 1 2 3 4 5 6 7; do\n"
                 "  /bin/dd bs=65536 count=1 iflag=fullblock status=none\n"
                 "  /bin/sleep 1\ndone > '" +
                     bin_ / "xclip.input" + "'\n" + Serve() + "\n");
  ::chmod(path.c_str(), 0755);
  const std::string text(7 * 65536, 'S');
  ASSERT_TRUE(Copy(text));
  EXPECT_EQ(Recorded("xclip.input"), text);
}

// A parent that ignores SIGCHLD passes that on to its children; the
// helper's status must still be collected.
TEST_F(ClipboardTest, SucceedsWhenStartedIgnoringChildren) {
  ScopedEnv display("DISPLAY", ":0");
  AddHelper("xclip");
  const auto previous = ::signal(SIGCHLD, SIG_IGN);
  const bool copied = Copy("AAAA");
  ::signal(SIGCHLD, previous);
  EXPECT_TRUE(copied);
  EXPECT_EQ(Recorded("xclip.input"), "AAAA");
}

// How PATH is searched: a folder of the helper's name is passed over, and
// so is every entry that is not an absolute path: an empty one, which the
// shell takes for the current folder, and a relative one. A program planted
// in the current folder (where Send To runs the program: the converted
// file's) or below it is never run.
TEST_F(ClipboardTest, SearchesOnlyTheAbsoluteEntriesOfPath) {
  ScopedEnv display("DISPLAY", ":0");
  TempFolder decoy, current;
  std::filesystem::create_directory(decoy / "xclip");
  const std::string decoyFolder = decoy / "";
  AddHelper("xclip");
  std::filesystem::copy_file(bin_ / "xclip", current / "xclip");
  std::filesystem::create_directory(current / "rel");
  std::filesystem::copy_file(bin_ / "xclip", current / "rel/xclip");
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(current / "");
  struct Case {
    std::string path;
    bool found;  // the helper in bin_; otherwise none
  };
  for (const Case& c :
       {Case{decoyFolder + ":" + Folder(), true},
        Case{decoyFolder + "::" + Folder(), true},
        Case{".:rel:" + Folder(), true}, Case{decoyFolder + ":", false},
        Case{":" + decoyFolder, false},
        Case{decoyFolder + "::/nonexistent", false}, Case{"", false},
        Case{".", false}, Case{"rel", false}, Case{"./rel:rel/", false}}) {
    ScopedEnv search("PATH", c.path.c_str());
    std::filesystem::remove(bin_ / "xclip.args");
    EXPECT_EQ(Copy("AAAA"), c.found) << c.path;
    // Each copy of the stand-in records its own path when it runs.
    EXPECT_EQ(Recorded("xclip.args"),
              c.found ? bin_ / "xclip" + "\n-selection\nclipboard\n-in\n" : "")
        << c.path;
  }
  std::filesystem::current_path(previous);
}

// A failed hand-off says why: the session, the missing helper (with the
// packages to install), or each helper tried and how it failed.
struct CauseCase {
  const char* name;
  const char* wayland;  // WAYLAND_DISPLAY, or null
  const char* display;  // DISPLAY, or null
  // Stand-in helpers, each a name and its script after "#!/bin/sh".
  std::vector<std::pair<std::string, std::string>> helpers;
  std::string facts;  // as Facts() shows them
};

void PrintTo(const CauseCase& c, std::ostream* out) { *out << c.name; }

std::string Facts(const quill::HelperEnd& end) {
  using Kind = quill::HelperEnd::Kind;
  const char* kinds[] = {"exited", "signal", "wait status", "lost"};
  std::string text = std::string(" ") + kinds[static_cast<int>(end.kind)] +
                     " " + std::to_string(end.number);
  if (end.kind == Kind::kSignalled) text += " " + end.signalName;
  return text;
}

// A failure's facts in one line, to compare and to show.
std::string Facts(const quill::ClipboardFailure& failure) {
  using Kind = quill::HelperFailure::Kind;
  std::string text = failure.noSession ? "no session" : "packages";
  for (const auto& package : failure.packages) text += " " + package;
  for (const auto& helper : failure.helpers) {
    const char* kinds[] = {"not started", "quit early", "stalled",
                           "failed",      "hung",       "no server"};
    text += "; " + helper.helper + " " + kinds[static_cast<int>(helper.kind)];
    if (helper.kind == Kind::kQuitEarly || helper.kind == Kind::kFailed)
      text += Facts(helper.end);
    if (!helper.reason.empty()) text += " (" + helper.reason + ")";
    if (helper.kind == Kind::kStalled || helper.kind == Kind::kHung)
      text += " " + std::to_string(helper.seconds) + " s";
  }
  return text;
}

class ClipboardCauseTest : public ClipboardTest,
                           public ::testing::WithParamInterface<CauseCase> {};

TEST_P(ClipboardCauseTest, SaysWhyAfterAFailedHandOff) {
  const CauseCase& c = GetParam();
  ScopedEnv wayland("WAYLAND_DISPLAY", c.wayland);
  ScopedEnv display("DISPLAY", c.display);
  for (const auto& [name, script] : c.helpers) {
    const auto path = bin_.Write(name, script);
    ::chmod(path.c_str(), 0755);
  }
  const auto text = quill::CreateSystemClipboard()->StartText(4);
  text->Add("TWFu", 4);
  EXPECT_FALSE(text->Finish());
  const auto failure = text->Failure();
  ASSERT_TRUE(failure);
  EXPECT_EQ(Facts(*failure), c.facts);
  EXPECT_EQ(failure->defaultPath, "") << "PATH is set";
}

const std::string kReadThenExit = "#!/bin/sh\n/bin/cat >/dev/null\nexit ";

INSTANTIATE_TEST_SUITE_P(
    Causes, ClipboardCauseTest,
    ::testing::Values(
        CauseCase{"NoSession",
                  nullptr,
                  nullptr,
                  {{"xclip", kReadThenExit + "0"}},
                  "no session"},
        CauseCase{"NoHelperForX11",
                  nullptr,
                  ":0",
                  {{"wl-copy", kReadThenExit + "0"}},
                  "packages xclip xsel"},
        CauseCase{"NoHelperForWayland",
                  "wayland-0",
                  nullptr,
                  {{"xclip", kReadThenExit + "0"}},
                  "packages wl-clipboard"},
        CauseCase{"NoHelperForEither",
                  "wayland-0",
                  ":0",
                  {},
                  "packages wl-clipboard xclip xsel"},
        CauseCase{"HelperExitStatus",
                  nullptr,
                  ":0",
                  {{"xclip", kReadThenExit + "3"}},
                  "packages xclip xsel; xclip failed exited 3"},
        CauseCase{
            "HelperKilledBySignal",
            nullptr,
            ":0",
            {{"xclip", "#!/bin/sh\n/bin/cat >/dev/null\nkill -TERM $$\n"}},
            "packages xclip xsel; xclip failed signal 15 TERM"},
        CauseCase{"HelperLeavesNoServer",
                  nullptr,
                  ":0",
                  {{"xclip", kReadThenExit + "0"}},
                  "packages xclip xsel; xclip no server"},
        CauseCase{"HelperQuitsBeforeTheText",
                  nullptr,
                  ":0",
                  {{"xclip", "#!/bin/sh\nexit 4\n"}},
                  "packages xclip xsel; xclip quit early exited 4"},
        CauseCase{"HelperCannotStart",
                  nullptr,
                  ":0",
                  {{"xclip", "#!/nonexistent/interpreter\n"}},
                  "packages xclip xsel; xclip not started (No such file or "
                  "directory)"},
        CauseCase{"EveryHelperFails",
                  "wayland-stale",
                  ":0",
                  {{"wl-copy", kReadThenExit + "1"},
                   {"xclip", kReadThenExit + "2"},
                   {"xsel", "#!/bin/sh\nkill -KILL $$\n"}},
                  "packages wl-clipboard xclip xsel; wl-copy failed exited 1; "
                  "xclip failed exited 2; xsel quit early signal 9 KILL"}),
    [](const auto& info) { return std::string(info.param.name); });

// Where PATH is not set the helpers are searched for in the system's
// default path, and the failure names it.
TEST_F(ClipboardTest, NamesTheDefaultPathWherePathIsNotSet) {
  ScopedEnv display("DISPLAY", ":0");
  EXPECT_EQ(quill::linux_sys::SessionFailure().defaultPath, "");
  ScopedEnv path("PATH", nullptr);
  const std::string searched = quill::linux_sys::SessionFailure().defaultPath;
  EXPECT_NE(searched.find("/bin"), std::string::npos) << searched;
}

// Success counts only once a process that the helper left behind is seen
// serving the selection, wherever it moved (xsel's leaves the helper's
// process group and session); a helper that exits with success but leaves
// none, as xclip does when its fork is refused, gives way to the next.
struct ServerCase {
  const char* name;
  const char* serverStart;  // what starts the server, or null for none
  const char* tail;         // without a server: the commands after the input
  bool xselTakesIt;         // whether the text goes on to xsel
};

void PrintTo(const ServerCase& c, std::ostream* out) { *out << c.name; }

class ClipboardServerTest : public ClipboardTest,
                            public ::testing::WithParamInterface<ServerCase> {};

TEST_P(ClipboardServerTest, SuccessNeedsALiveServer) {
  const ServerCase& c = GetParam();
  ScopedEnv display("DISPLAY", ":0");
  AddHelper("xclip", c.serverStart ? Serve(c.serverStart) : c.tail);
  AddHelper("xsel");
  EXPECT_TRUE(Copy("TWFu"));
  EXPECT_EQ(Recorded("xclip.input"), "TWFu");
  EXPECT_EQ(Recorded("xsel.input"), c.xselTakesIt ? "TWFu" : "");
}

INSTANTIATE_TEST_SUITE_P(
    Servers, ClipboardServerTest,
    ::testing::Values(ServerCase{"InTheHelpersGroup", "", nullptr, false},
                      ServerCase{"InASessionOfItsOwn", "/usr/bin/setsid ",
                                 nullptr, false},
                      ServerCase{"NoneLeft", nullptr, "exit 0", true},
                      ServerCase{"NoneLeftAlive", nullptr,
                                 "/bin/true &\nwait\nexit 0", true}),
    [](const auto& info) { return std::string(info.param.name); });

// The clipboard prints nothing itself, whether it fails or not: the run
// says what it has to say. It has a failure to tell only after one.
TEST_F(ClipboardTest, PrintsNothingAndTellsAFailureOnlyAfterOne) {
  ScopedEnv display("DISPLAY", ":0");
  for (const bool succeeds : {true, false}) {
    AddHelper("xclip", succeeds ? "" : "exit 1");
    CapturedStandardError error;
    const auto text = quill::CreateSystemClipboard()->StartText(4);
    text->Add("TWFu", 4);
    EXPECT_EQ(text->Finish(), succeeds);
    EXPECT_EQ(text->Failure().has_value(), !succeeds);
    EXPECT_EQ(error.Text(), "") << succeeds;
  }
}

}  // namespace
