#include "app/conversion.h"

#include <gtest/gtest.h>

#include <functional>

#include "app/quillverantix.h"
#include "capture.h"
#include "codec/base64.h"
#include "console_text.h"
#include "fake_services.h"

namespace {

using quill::testing::CapturedOutput;
using quill::testing::FakeFile;
using quill::testing::FakeServices;
using quill::testing::kLineEnd;
using quill::testing::kOpenMessageEnd;
using quill::testing::OnConsole;
using quill::testing::TestHeap;
using Step = FakeFile::Step;

const std::string kInput = "in/pic.png";
const std::string kOutput = "in/pic.TXT";
const std::string kPathLines =
    OnConsole("InFile: in/pic.png\r\nOutFile: in/pic.TXT\r\n\r\n");
// The clipboard's messages carry no line end of their own.
const std::string kCopied =
    "Base64 encoded string has been copied into the clipboard" +
    std::string(kOpenMessageEnd);
const std::string kNotCopied =
    "Base64 encoded string could not be copied into the clipboard" +
    std::string(kOpenMessageEnd);

struct TestRun : FakeServices {
  CapturedOutput output;
  TestHeap heap;
  int status = -1;
  bool pathIsExact = true;

  explicit TestRun(std::size_t refuseFrom = SIZE_MAX) : heap(refuseFrom) {
    file.files[kInput] = "Many";
  }
  void Convert(const std::string& path = kInput) {
    quill::Services services = Bind();
    status = quill::RunConversion(path, pathIsExact, services);
  }
  std::optional<std::string> Contents(const std::string& path) const {
    auto found = file.files.find(path);
    if (found == file.files.end()) return std::nullopt;
    return found->second;
  }
  std::optional<std::string> Output() const { return Contents(kOutput); }
};

TEST(ConversionTest, CompleteRunFillsClipboardAndFile) {
  TestRun run;
  run.Convert();
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output.Text(), kPathLines + kCopied);
  EXPECT_EQ(run.clipboard.text, std::string("TWFueQ==\0", 9));
  EXPECT_EQ(run.Output(), "TWFueQ==");
  EXPECT_EQ(run.file.files[kInput], "Many");
  EXPECT_FALSE(run.file.isOpen());
  EXPECT_EQ(run.heap.live, 0);
}

// Mapped, the input is encoded straight into the output file's pages: the
// text takes no buffer of its own, and the same bytes reach the clipboard.
TEST(ConversionTest, MappedRunPutsTheTextInTheFileWithoutAHeapBuffer) {
  TestRun run;
  run.file.mappable = true;
  run.file.files[kInput] = std::string("Many hands\0\xff", 12);
  run.Convert();
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output.Text(), kPathLines + kCopied);
  EXPECT_EQ(run.Output(), "TWFueSBoYW5kcwD/");
  EXPECT_EQ(run.clipboard.text, std::string("TWFueSBoYW5kcwD/\0", 17));
  EXPECT_TRUE(run.heap.requests.empty());
  EXPECT_FALSE(run.file.isOpen());
}

TEST(ConversionTest, EmptyInputGivesEmptyTextAndFile) {
  TestRun run;
  run.file.files[kInput] = "";
  run.file.files[kOutput] = "stale contents";
  run.Convert();
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output.Text(), kPathLines + kCopied);
  EXPECT_EQ(run.clipboard.text, std::string(1, '\0'));
  EXPECT_EQ(run.Output(), "");
}

// Every way a run can fail, with its exact console output and what it
// leaves on the clipboard and in the output file.
struct FailureCase {
  const char* name;
  std::function<void(TestRun&)> arrange;
  std::string printed;  // after the path lines
  bool clipboardFilled;
  std::optional<std::string> output;  // nullopt: no output file
  std::size_t refuseHeapFrom = SIZE_MAX;
  // The files' ways in which the row's fault exists: mapped (the input
  // and the output mapped), read and written, or both.
  enum Ways { kBoth, kMappedOnly, kReadOnly } ways = kBoth;
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

// Each row runs twice: with files that are read and written, and with
// files that are mapped.
class ConversionFailureTest
    : public ::testing::TestWithParam<std::tuple<FailureCase, bool>> {};

TEST_P(ConversionFailureTest, ReportsAndEndsWithStatusOne) {
  const auto& [c, mapped] = GetParam();
  if (c.ways == (mapped ? FailureCase::kReadOnly : FailureCase::kMappedOnly))
    GTEST_SKIP() << "no such fault when files are "
                 << (mapped ? "mapped" : "read and written");
  TestRun run(c.refuseHeapFrom);
  run.file.mappable = mapped;
  c.arrange(run);
  const auto input = run.Contents(kInput);
  run.Convert();
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output.Text(), kPathLines + c.printed);
  EXPECT_EQ(run.clipboard.text.has_value(), c.clipboardFilled);
  EXPECT_EQ(run.Output(), c.output);
  EXPECT_EQ(run.Contents(kInput), input) << "the input must not change";
  EXPECT_FALSE(run.file.isOpen());
  EXPECT_EQ(run.heap.live, 0) << "every buffer released";
}

const std::string kOpenFailed = OnConsole("Can not open input file\r\n");
const std::string kShortRead = OnConsole("Error reading file\r\n");
const std::string kReadFailed = OnConsole("Error while reading file\r\n\r\n");
const std::string kWriteFailed = OnConsole("Error while writing file\r\n\r\n");
const std::string kCreateFailed = OnConsole("Can not create output file\r\n");

INSTANTIATE_TEST_SUITE_P(
    AllRows, ConversionFailureTest,
    ::testing::Combine(::testing::Values(
        FailureCase{"MissingInput", [](TestRun& r) { r.file.files.clear(); },
                    kOpenFailed, false, std::nullopt},
        // The path names a file, but only as a look-alike of the one the
        // user typed: that file is not the user's and is left alone.
        FailureCase{"PathIsOnlyALookAlike",
                    [](TestRun& r) {
                      r.pathIsExact = false;
                      r.file.files[kOutput] = "precious";
                    },
                    kOpenFailed, false, "precious"},
        // A mapped input needs no buffer, nor a text in a mapped output.
        FailureCase{"FileBufferRefused", [](TestRun&) {}, kOpenFailed, false,
                    std::nullopt, /*refuseHeapFrom=*/4 + 10,
                    FailureCase::kReadOnly},
        FailureCase{"LengthTooCloseToLimit",
                    [](TestRun& r) { r.file.reportedLength = 0xFFFFFFF6u; },
                    kOpenFailed, false, std::nullopt},
        FailureCase{"ShortRead", [](TestRun& r) { r.file.bytesAvailable = 3; },
                    kShortRead, false, std::nullopt},
        // More to read than the length said: a growing file, or one whose
        // size the system does not know (/proc reports 0).
        FailureCase{"InputLongerThanItsLength",
                    [](TestRun& r) { r.file.reportedLength = 3; }, kShortRead,
                    false, std::nullopt},
        FailureCase{"InputOfUnknownSize",
                    [](TestRun& r) { r.file.reportedLength = 0; }, kShortRead,
                    false, std::nullopt},
        FailureCase{"FileErrorAtLength",
                    [](TestRun& r) { r.file.fileErrorAt = Step::kLength; },
                    kReadFailed, false, std::nullopt},
        FailureCase{"FileErrorAtRead",
                    [](TestRun& r) { r.file.fileErrorAt = Step::kRead; },
                    kReadFailed, false, std::nullopt},
        FailureCase{"FileErrorAtInputClose",
                    [](TestRun& r) { r.file.fileErrorAt = Step::kCloseInput; },
                    kReadFailed, false, std::nullopt},
        FailureCase{"MemoryErrorWhileReading",
                    [](TestRun& r) { r.file.memoryErrorAt = Step::kRead; },
                    "Error while reading file: memory allocation" +
                        std::string(kOpenMessageEnd),
                    false, std::nullopt},
        FailureCase{
            "EncodeBufferRefused",
            [](TestRun& r) { r.file.files[kInput] = std::string(30, 'x'); },
            OnConsole(
                "Base64Encode Error1 Can not allocate memory for 40 bytes\r\n"),
            false, std::nullopt, /*refuseHeapFrom=*/50, FailureCase::kReadOnly},
        // Without an output to encode into, a mapped input is encoded into
        // the codec's buffer for the clipboard, which can be refused too.
        FailureCase{"EncodeBufferRefusedWithoutOutput",
                    [](TestRun& r) {
                      r.file.files[kInput] = std::string(30, 'x');
                      r.file.refuseCreate = true;
                    },
                    OnConsole("Base64Encode Error1 Can not allocate memory "
                              "for 40 bytes\r\n"),
                    false, std::nullopt, /*refuseHeapFrom=*/50},
        // The storage of a mapped output fails while the text goes in: the
        // text is made again for the clipboard, and the write fails.
        FailureCase{"MappedOutputLosesAPage",
                    [](TestRun& r) {
                      r.file.files[kOutput] = "previous";
                      r.file.outputPageLost = true;
                    },
                    kCopied + kWriteFailed, true, "previous", SIZE_MAX,
                    FailureCase::kMappedOnly},
        FailureCase{"ClipboardRefuses",
                    [](TestRun& r) { r.clipboard.refuses = true; }, kNotCopied,
                    false, "TWFueQ=="},
        FailureCase{"OutputCannotBeCreated",
                    [](TestRun& r) { r.file.refuseCreate = true; },
                    kCopied + kCreateFailed, true, std::nullopt},
        FailureCase{"OutputIsTheInputItself",
                    [](TestRun& r) { r.file.aliases[kOutput] = kInput; },
                    kCopied + kCreateFailed, true, std::nullopt},
        FailureCase{"WriteFailsHalfWay",
                    [](TestRun& r) { r.file.writeFailsAfter = 3; },
                    kCopied + kWriteFailed, true, std::nullopt},
        FailureCase{"FileErrorAtOutputClose",
                    [](TestRun& r) { r.file.fileErrorAt = Step::kCloseOutput; },
                    kCopied + kWriteFailed, true, std::nullopt},
        FailureCase{"MemoryErrorWhileWriting",
                    [](TestRun& r) { r.file.memoryErrorAt = Step::kWrite; },
                    kCopied + "Error while writing file: memory allocation" +
                        std::string(kOpenMessageEnd),
                    true, std::nullopt},
        // A failed write leaves an earlier output exactly as it was.
        FailureCase{"WriteFailsOverAnOldOutput",
                    [](TestRun& r) {
                      r.file.files[kOutput] = "previous";
                      r.file.writeFailsAfter = 3;
                    },
                    kCopied + kWriteFailed, true, "previous"},
        FailureCase{"OutputCloseFailsOverAnOldOutput",
                    [](TestRun& r) {
                      r.file.files[kOutput] = "previous";
                      r.file.fileErrorAt = Step::kCloseOutput;
                    },
                    kCopied + kWriteFailed, true, "previous"}),
                       ::testing::Bool()),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) +
             (std::get<1>(info.param) ? "_Mapped" : "_ReadAndWritten");
    });

TEST(ConversionTest, InputTooLongForLengthQueryIsNeverAllocated) {
  TestRun run;
  run.file.reportedLength = 0xFFFFFFFFu;
  run.Convert();
  EXPECT_EQ(run.output.Text(), kPathLines + kOpenFailed);
  EXPECT_TRUE(run.heap.requests.empty());
}

// Only the program's own line ends follow the console's convention. To a
// pipe or a file a path goes out exactly as it stands, a line end or an
// escape sequence in a file's name included (scripts read the bytes); on a
// terminal its control characters are shown escaped, so that a name can
// neither drive the terminal nor pass for a message.
struct ShownPathCase {
  const char* name;
  bool terminal;
  std::string input;
  std::string shownInput;
  std::string shownOutput;
};

void PrintTo(const ShownPathCase& c, std::ostream* out) { *out << c.name; }

class ShownPathTest : public ::testing::TestWithParam<ShownPathCase> {};

TEST_P(ShownPathTest, PathLinesShowTheNames) {
  const ShownPathCase& c = GetParam();
  TestRun run;
  quill::testing::CapturedOutput output(c.terminal);
  run.file.files[c.input] = "Many";
  run.Convert(c.input);
  EXPECT_EQ(run.status, 0);
  const std::string end(kLineEnd);
  EXPECT_EQ(output.Text(), "InFile: " + c.shownInput + end + "OutFile: " +
                               c.shownOutput + end + end + kCopied);
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, ShownPathTest,
    ::testing::Values(
        ShownPathCase{"LineEndToPipe", false, "in/a\r\nb.png", "in/a\r\nb.png",
                      "in/a\r\nb.TXT"},
        ShownPathCase{"EscapesToPipe", false, "in/a\x1b[8mx\x1b[0m.png",
                      "in/a\x1b[8mx\x1b[0m.png", "in/a\x1b[8mx\x1b[0m.TXT"},
        ShownPathCase{"LineEndOnTerminal", true, "in/a\r\nb.png",
                      "in/a\\r\\nb.png", "in/a\\r\\nb.TXT"},
        ShownPathCase{"EscapesOnTerminal", true, "in/a\x1b[8mx\x1b[0m.png",
                      "in/a\\e[8mx\\e[0m.png", "in/a\\e[8mx\\e[0m.TXT"},
        ShownPathCase{"PlainNameOnTerminal", true, "in/\xc3\xa9t\xc3\xa9.png",
                      "in/\xc3\xa9t\xc3\xa9.png", "in/\xc3\xa9t\xc3\xa9.TXT"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ConversionTest, ProgramPrintsBannerBeforeEverything) {
  TestRun run;
  quill::Services services = run.Bind();
  EXPECT_EQ(quill::RunQuillverantix(kInput.c_str(), services), 0);
  const std::string& text = run.output.Text();
  const std::string heading =
      OnConsole("Quillverantix\r\n=============\r\n\r\n");
  ASSERT_EQ(text.rfind(heading, 0), 0u);
  EXPECT_EQ(text.substr(text.size() - kPathLines.size() - kCopied.size()),
            kPathLines + kCopied);
  // The maker's line is one line followed by an empty one.
  const std::string notice =
      text.substr(heading.size(), text.find(kPathLines) - heading.size());
  const std::string blankLine = OnConsole("\r\n\r\n");
  EXPECT_EQ(notice.find(blankLine), notice.size() - blankLine.size());
  EXPECT_EQ(notice.substr(notice.size() - blankLine.size()), blankLine);
}

TEST(ConversionTest, EmptyArgumentIsAnArgument) {
  TestRun run;
  quill::Services services = run.Bind();
  EXPECT_EQ(quill::RunQuillverantix("", services), 1);
  EXPECT_NE(run.output.Text().find(
                OnConsole("InFile: \r\nOutFile: .TXT\r\n\r\n") + kOpenFailed),
            std::string::npos);
}

}  // namespace
