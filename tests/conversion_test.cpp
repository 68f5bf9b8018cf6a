#include "app/conversion.h"

#include <gtest/gtest.h>

#include <functional>

#include "app/quillverantix.h"
#include "capture.h"
#include "codec/base64.h"
#include "console_text.h"
#include "encode_model.h"
#include "fake_services.h"

namespace {

using quill::testing::CapturedOutput;
using quill::testing::FakeDisk;
using quill::testing::FakeServices;
using quill::testing::kLineEnd;
using quill::testing::kOpenMessageEnd;
using quill::testing::ModelEncode;
using quill::testing::OnConsole;
using quill::testing::TestHeap;
using Step = FakeDisk::Step;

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
    disk.files[kInput] = "Many";
  }
  void Convert(const std::string& path = kInput) {
    quill::Services services = Bind();
    status = quill::RunConversion(path, pathIsExact, services);
  }
  std::optional<std::string> Contents(const std::string& path) const {
    auto found = disk.files.find(path);
    if (found == disk.files.end()) return std::nullopt;
    return found->second;
  }
  std::optional<std::string> Output() const { return Contents(kOutput); }
};

using ClipboardKind = quill::testing::FakeClipboard::Kind;

// The two ways a text can reach the clipboard, chosen by the clipboard: as
// copies of each block's text (Linux), or encoded in place in the block
// that holds the whole text (Windows).
std::string PathName(bool copies) { return copies ? "Copies" : "Block"; }

ClipboardKind KindOf(bool copies) {
  return copies ? ClipboardKind::kCopies : ClipboardKind::kBlock;
}

class ConversionPathTest : public ::testing::TestWithParam<bool> {
 protected:
  bool Copies() const { return GetParam(); }
  TestRun& Arranged(TestRun& run) const {
    run.clipboard.kind = KindOf(Copies());
    return run;
  }
};

INSTANTIATE_TEST_SUITE_P(BothPaths, ConversionPathTest, ::testing::Bool(),
                         [](const auto& info) { return PathName(info.param); });

TEST_P(ConversionPathTest, CompleteRunFillsClipboardAndFile) {
  TestRun run;
  Arranged(run).Convert();
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output.Text(), kPathLines + kCopied);
  EXPECT_EQ(run.clipboard.text, std::string("TWFueQ==\0", 9));
  EXPECT_EQ(run.Output(), "TWFueQ==");
  EXPECT_EQ(run.disk.files[kInput], "Many");
  EXPECT_FALSE(run.disk.isOpen());
  EXPECT_EQ(run.heap.live, 0);
}

TEST_P(ConversionPathTest, EmptyInputGivesEmptyTextAndFile) {
  TestRun run;
  run.disk.files[kInput] = "";
  run.disk.files[kOutput] = "stale contents";
  Arranged(run).Convert();
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output.Text(), kPathLines + kCopied);
  EXPECT_EQ(run.clipboard.text, std::string(1, '\0'));
  EXPECT_EQ(run.Output(), "");
}

// Bytes whose text shows any block that is encoded out of place, padded in
// the middle, or lost.
std::string Numbered(std::size_t length) {
  std::string bytes(length, '\0');
  for (std::size_t i = 0; i < length; ++i)
    bytes[i] = static_cast<char>(i * 7 + i / 251);
  return bytes;
}

// Around the edges of the blocks, both paths give the text
// of the whole input, in the file and on the clipboard.
TEST_P(ConversionPathTest, TextCoversTheWholeInputAtBlockEdges) {
  constexpr std::size_t kBlock = quill::kStreamBlockBytes;
  for (const std::size_t length :
       {kBlock - 1, kBlock, kBlock + 1, 2 * kBlock + 2}) {
    TestRun run;
    run.disk.files[kInput] = Numbered(length);
    Arranged(run).Convert();
    const std::string text = ModelEncode(run.disk.files[kInput]);
    EXPECT_EQ(run.status, 0) << length;
    EXPECT_EQ(run.Output(), text) << length;
    EXPECT_EQ(run.clipboard.text, text + '\0') << length;
  }
}

// Neither the input nor its text is ever held whole by the run: no block
// from the heap is as large as the input, and the clipboard gets the text a
// block's text at a time. One that holds the whole text in a block has it
// encoded there, with nothing copied into it, and the file written from it.
TEST_P(ConversionPathTest, RunHoldsNeitherTheInputNorItsTextWhole) {
  TestRun run;
  run.disk.files[kInput] = Numbered(3 * quill::kStreamBlockBytes + 1);
  Arranged(run).Convert();
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.Output(), ModelEncode(run.disk.files[kInput]));
  ASSERT_FALSE(run.heap.requests.empty());
  for (const std::size_t request : run.heap.requests)
    EXPECT_LT(request, run.disk.files[kInput].size());
  EXPECT_EQ(run.clipboard.largestPart, quill::kStreamBlockChars);
  EXPECT_EQ(run.clipboard.copiedIntoBlock, 0u);
}

// What reaches standard error for a cause line `cause`: the line, where the
// system's program writes one.
std::string OnStandardError(const std::string& cause) {
  if (cause.empty() || !quill::kCausesOnStandardError) return "";
  return cause + "\n";
}

// Every way a run can fail, with its exact console output and what it
// leaves on the clipboard and in the output file.
struct FailureCase {
  const char* name;
  std::function<void(TestRun&)> arrange;
  std::string printed;  // after the path lines
  bool clipboardFilled;
  std::optional<std::string> output;  // nullopt: no output file
  std::string cause = {};  // the line on standard error, without its end
  std::size_t refuseHeapFrom = SIZE_MAX;
  // The paths on which the row's fault exists.
  enum Paths { kBoth, kBlockOnly } paths = kBoth;
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

// Each row runs on both paths.
class ConversionFailureTest
    : public ::testing::TestWithParam<std::tuple<FailureCase, bool>> {};

TEST_P(ConversionFailureTest, ReportsAndEndsWithStatusOne) {
  const auto& [c, copies] = GetParam();
  if (copies && c.paths == FailureCase::kBlockOnly)
    GTEST_SKIP() << "no such fault when the clipboard takes copies";
  TestRun run(c.refuseHeapFrom);
  run.clipboard.kind = KindOf(copies);
  c.arrange(run);
  const auto input = run.Contents(kInput);
  run.Convert();
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output.Text(), kPathLines + c.printed);
  EXPECT_EQ(run.output.Causes(), OnStandardError(c.cause));
  EXPECT_EQ(run.clipboard.text.has_value(), c.clipboardFilled);
  if (c.clipboardFilled) {
    EXPECT_EQ(run.clipboard.text, ModelEncode(*input) + '\0')
        << "the clipboard holds the whole text";
  }
  EXPECT_EQ(run.Output(), c.output);
  EXPECT_EQ(run.Contents(kInput), input) << "the input must not change";
  EXPECT_FALSE(run.disk.isOpen());
  EXPECT_EQ(run.heap.live, 0) << "every buffer released";
}

const std::string kInputCause = "Quillverantix: in/pic.png: ";
const std::string kOutputCause = "Quillverantix: in/pic.TXT: ";
const std::string kChanged = kInputCause + "changed while it was read";
const std::string kInputIoError = kInputCause + "Input/output error";
const std::string kOutputIoError = kOutputCause + "Input/output error";
const std::string kNoSpace = kOutputCause + "No space left on device";
const std::string kOutputDenied = kOutputCause + "Permission denied";

const std::string kOpenFailed = OnConsole("Can not open input file\r\n");
const std::string kShortRead = OnConsole("Error reading file\r\n");
const std::string kReadFailed = OnConsole("Error while reading file\r\n\r\n");
const std::string kWriteFailed = OnConsole("Error while writing file\r\n\r\n");
const std::string kCreateFailed = OnConsole("Can not create output file\r\n");

// An input of two blocks and a little more, so that a fault can strike
// after some of its text has gone out.
void MakeInputLong(TestRun& r) {
  r.disk.files[kInput] = Numbered(2 * quill::kStreamBlockBytes + 100);
}

const FailureCase kFailureCases[] = {
    {"MissingInput", [](TestRun& r) { r.disk.files.clear(); }, kOpenFailed,
     false, std::nullopt, kInputCause + "No such file or directory"},
    // The path names a file, but only as a look-alike of the one the user
    // typed: that file is not the user's and is left alone.
    {"PathIsOnlyALookAlike",
     [](TestRun& r) {
       r.pathIsExact = false;
       r.disk.files[kOutput] = "precious";
     },
     kOpenFailed, false, "precious"},
    // The blocks that the input is read and encoded in, the run's one
    // request of the heap, refused.
    {"InputBufferRefused", [](TestRun&) {}, kOpenFailed, false, std::nullopt,
     "",
     /*refuseHeapFrom=*/quill::kStreamBlockBytes + quill::kStreamBlockChars},
    {"ShortRead", [](TestRun& r) { r.disk.bytesAvailable = 3; }, kShortRead,
     false, std::nullopt, kChanged},
    // Cut short after a block's text went to the file and the clipboard:
    // both are left as they were.
    {"ShortReadAfterTheFirstBlock",
     [](TestRun& r) {
       MakeInputLong(r);
       r.disk.files[kOutput] = "previous";
       r.disk.bytesAvailable = quill::kStreamBlockBytes + 5;
     },
     kShortRead, false, "previous", kChanged},
    // More to read than the length said: a growing file, or one whose size
    // the system does not know (/proc reports 0).
    {"InputLongerThanItsLength", [](TestRun& r) { r.disk.reportedLength = 3; },
     kShortRead, false, std::nullopt, kChanged},
    {"InputOfUnknownSize", [](TestRun& r) { r.disk.reportedLength = 0; },
     kShortRead, false, std::nullopt, kChanged},
    // Rewritten in place while it was read, at the same size: its text
    // would be neither version's. Nothing changes, also when a block's text
    // had gone to the file and the clipboard.
    {"InputChangedWhileRead", [](TestRun& r) { r.disk.inputChanges = true; },
     kShortRead, false, std::nullopt, kChanged},
    {"InputChangedOverAnOldOutput",
     [](TestRun& r) {
       MakeInputLong(r);
       r.disk.files[kOutput] = "previous";
       r.disk.inputChanges = true;
     },
     kShortRead, false, "previous", kChanged},
    {"FileErrorAtChangeCheck",
     [](TestRun& r) { r.disk.fileErrorAt = Step::kChangeCheck; }, kReadFailed,
     false, std::nullopt, kInputIoError},
    {"FileErrorAtLength",
     [](TestRun& r) { r.disk.fileErrorAt = Step::kLength; }, kReadFailed, false,
     std::nullopt, kInputIoError},
    {"FileErrorAtRead", [](TestRun& r) { r.disk.fileErrorAt = Step::kRead; },
     kReadFailed, false, std::nullopt, kInputIoError},
    {"FileErrorAtInputClose",
     [](TestRun& r) { r.disk.fileErrorAt = Step::kCloseInput; }, kReadFailed,
     false, std::nullopt, kInputIoError},
    {"MemoryErrorWhileReading",
     [](TestRun& r) { r.disk.memoryErrorAt = Step::kRead; },
     "Error while reading file: memory allocation" +
         std::string(kOpenMessageEnd),
     false, std::nullopt},
    // The clipboard's block for the whole text cannot be had: nothing is
    // read, and an old output stays as it was.
    {"TextBlockRefused",
     [](TestRun& r) {
       r.disk.files[kInput] = std::string(30, 'x');
       r.disk.files[kOutput] = "previous";
       r.clipboard.blockLimit = 39;
     },
     OnConsole("Base64Encode Error1 Can not allocate memory for 40 bytes\r\n"),
     false, "previous", "", SIZE_MAX, FailureCase::kBlockOnly},
    {"ClipboardRefuses", [](TestRun& r) { r.clipboard.refuses = true; },
     kNotCopied, false, "TWFueQ=="},
    {"OutputCannotBeCreated", [](TestRun& r) { r.disk.refuseCreate = true; },
     kCopied + kCreateFailed, true, std::nullopt, kOutputDenied},
    {"OutputIsTheInputItself",
     [](TestRun& r) { r.disk.aliases[kOutput] = kInput; },
     kCopied + kCreateFailed, true, std::nullopt, kOutputDenied},
    {"WriteFailsHalfWay", [](TestRun& r) { r.disk.writeFailsAfter = 3; },
     kCopied + kWriteFailed, true, std::nullopt, kNoSpace},
    // The disk fills after the first block's text: the clipboard still gets
    // the whole text.
    {"DiskFullAfterTheFirstBlock",
     [](TestRun& r) {
       MakeInputLong(r);
       r.disk.writeFailsAfter = quill::kStreamBlockChars + 1;
     },
     kCopied + kWriteFailed, true, std::nullopt, kNoSpace},
    {"FileErrorAtOutputClose",
     [](TestRun& r) { r.disk.fileErrorAt = Step::kCloseOutput; },
     kCopied + kWriteFailed, true, std::nullopt, kOutputIoError},
    {"MemoryErrorWhileWriting",
     [](TestRun& r) { r.disk.memoryErrorAt = Step::kWrite; },
     kCopied + "Error while writing file: memory allocation" +
         std::string(kOpenMessageEnd),
     true, std::nullopt},
    // A failed write leaves an earlier output exactly as it was.
    {"WriteFailsOverAnOldOutput",
     [](TestRun& r) {
       r.disk.files[kOutput] = "previous";
       r.disk.writeFailsAfter = 3;
     },
     kCopied + kWriteFailed, true, "previous", kNoSpace},
    {"OutputCloseFailsOverAnOldOutput",
     [](TestRun& r) {
       r.disk.files[kOutput] = "previous";
       r.disk.fileErrorAt = Step::kCloseOutput;
     },
     kCopied + kWriteFailed, true, "previous", kOutputIoError},
    // Another program opened the old output during the write: it cannot be
    // replaced, which is no failed write.
    {"OldOutputHeldElsewhere",
     [](TestRun& r) {
       r.disk.files[kOutput] = "previous";
       r.disk.oldOutputHeld = true;
     },
     kCopied + kCreateFailed, true, "previous"},
};

INSTANTIATE_TEST_SUITE_P(AllRows, ConversionFailureTest,
                         ::testing::Combine(::testing::ValuesIn(kFailureCases),
                                            ::testing::Bool()),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  "_" + PathName(std::get<1>(info.param));
                         });

// A file whose text no 32-bit count holds is refused as one whose length
// cannot be had, before anything is allocated or changed: from one byte
// past the longest input up to the largest length the query reports.
class InputTooLongTest
    : public ::testing::TestWithParam<std::tuple<std::uint32_t, bool>> {};

TEST_P(InputTooLongTest, IsRefusedAsAnUnreadableLength) {
  const auto [length, copies] = GetParam();
  TestRun run;
  run.clipboard.kind = KindOf(copies);
  run.disk.files[kOutput] = "previous";
  run.disk.reportedLength = length;
  run.Convert();
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output.Text(), kPathLines + kReadFailed);
  EXPECT_EQ(run.output.Causes(),
            OnStandardError(kInputCause +
                            "larger than the largest file that converts "
                            "(3,221,225,463 bytes)"));
  EXPECT_TRUE(run.heap.requests.empty());
  EXPECT_FALSE(run.clipboard.text.has_value());
  EXPECT_EQ(run.Output(), "previous");
  EXPECT_FALSE(run.disk.isOpen());
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, InputTooLongTest,
    ::testing::Combine(::testing::Values(kBase64LongestInput + 1, 0xFFFFFFF6u,
                                         0xFFFFFFFFu),
                       ::testing::Bool()),
    [](const auto& info) {
      return std::to_string(std::get<0>(info.param)) + "_" +
             PathName(std::get<1>(info.param));
    });

// The longest input passes the length check: the fake file, which holds
// only 4 bytes, is then read (and found short), or the clipboard's block
// for its whole text asked for (and, that large, refused). The heap is
// asked for the blocks of the run only.
TEST_P(ConversionPathTest, LongestInputGetsPastTheLengthCheck) {
  TestRun run(/*refuseFrom=*/std::size_t{1} << 30);
  run.disk.reportedLength = kBase64LongestInput;
  Arranged(run).Convert();
  EXPECT_EQ(run.status, 1);
  if (Copies()) {
    EXPECT_EQ(run.output.Text(), kPathLines + kShortRead);
  } else {
    EXPECT_EQ(run.output.Text(),
              kPathLines + OnConsole("Base64Encode Error1 Can not allocate "
                                     "memory for 4294967284 bytes\r\n"));
  }
  EXPECT_EQ(run.heap.requests,
            std::vector<std::size_t>{quill::kStreamBlockBytes +
                                     quill::kStreamBlockChars});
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
  run.disk.files[c.input] = "Many";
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

// The cause line names the argument as the path lines do (escaped on a
// terminal), and an argument that starts with "-" and names no file is
// told that the program takes no options; one that names a file converts.
TEST(ConversionTest, CauseLineNamesTheArgumentAndHintsAtOptions) {
  const std::string kNoFile = ": No such file or directory";
  const std::string kNoOptions =
      " (Quillverantix takes no options: the argument is the file to "
      "convert; see man Quillverantix)";
  const struct {
    std::string argument;
    bool terminal;
    int status;
    std::string cause;
  } cases[] = {
      {"--help", false, 1, "Quillverantix: --help" + kNoFile + kNoOptions},
      {"-", false, 1, "Quillverantix: -" + kNoFile + kNoOptions},
      {"in/-x.png", false, 1, "Quillverantix: in/-x.png" + kNoFile},
      {"in/pic.png", false, 0, ""},
      {"-v.png", false, 0, ""},  // a file of that name
      {"\x1b[2Jx.png", true, 1, "Quillverantix: \\e[2Jx.png" + kNoFile},
      {"\x1b[2Jx.png", false, 1, "Quillverantix: \x1b[2Jx.png" + kNoFile},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument);
    TestRun run;
    const CapturedOutput shown(c.terminal);  // replaces the run's
    run.disk.files["-v.png"] = "Many";
    run.Convert(c.argument);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(shown.Causes(), OnStandardError(c.cause));
  }
}
