// The companion's --data-url mode: the media type of a file's start and
// name, the URLs handed to the clipboard all or nothing, the notification
// that tells the outcome, and the command line that chooses the mode.
#include "app/data_url.h"

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/conversion.h"
#include "app/data_url_form.h"
#include "app/data_url_summary.h"
#include "app/media_type.h"
#include "app/messages.h"
#include "app/sendto_command.h"
#include "app/sendto_cut.h"
#include "capture.h"
#include "codec/base64.h"
#include "codec/base64_core.h"
#include "console_text.h"
#include "fake_services.h"
#include "platform/program_runner.h"
#include "platform/utf8.h"
#include "recording_notifier.h"

namespace quill {
namespace {

using namespace std::string_literals;
using testing::FakeClipboard;
using testing::FakeDisk;
using testing::FakeServices;

// The head travels with its size, so NUL bytes inside it count as content. A conversion through a
// C string would end at the first NUL and cut most of the binary signatures below.
std::string_view TypeOf(const std::string& head, std::string_view name) {
  return MediaTypeOf(
      {reinterpret_cast<const std::uint8_t*>(head.data()), head.size()}, name);
}

// One file start and name with the media type expected of them. The head is a std::string because
// many signatures hold NUL bytes: such rows use the s suffix, as a plain literal would end at its
// first NUL.
struct MediaCase {
  const char* what;
  std::string head;
  const char* name;
  const char* expected;
};

// The signatures' edges: what tells look-alikes apart, and the order of
// content before name. Every format's real file is checked end to end
// (tests/e2e/data_url_e2e.sh).
TEST(MediaType, SignatureThenTextExtensionElseOctetStream) {
  // Many rows come in pairs that differ in one detail. In the ftyp rows the first four bytes give
  // the box's length, which bounds the list of compatible brands: with 0x14, 20 bytes, the list
  // ends after "mif1", so the "avif" that follows at offset 20 does not count, while 0x1C, 28
  // bytes, takes it in. In the eot row 12 written bytes and 22 NULs put "LP" at offset 34; the
  // next row has "LP" there too but no version, so its name decides.
  const MediaCase cases[] = {
      {"png named .txt", "\x89PNG\r\n\x1A\n\0\0\0\rIHDR"s, "a.txt",
       "image/png"},
      {"short png", "\x89PNG\r\n"s, "a.png", "application/octet-stream"},
      {"riff webp", "RIFF\x10\0\0\0WEBPVP8 "s, "x", "image/webp"},
      {"riff wave", "RIFF\x10\0\0\0WAVEfmt "s, "x", "audio/wav"},
      {"riff other", "RIFF\x10\0\0\0AVI LIST"s, "x",
       "application/octet-stream"},
      {"bitmap", "BM\x46\0\0\0\0\0\0\0\x36\0\0\0"s, "x", "image/bmp"},
      {"text starting BM", "BMW and more text"s, "cars.csv", "text/csv"},
      {"mp4 audio brand",
       "\0\0\0\x20"
       "ftypM4A \0\0\0\0"s,
       "x", "audio/mp4"},
      {"mp4 video brand",
       "\0\0\0\x20"
       "ftypisom\0\0\2\0"s,
       "x", "video/mp4"},
      {"avif brand",
       "\0\0\0\x1C"
       "ftypavif\0\0\0\0"s,
       "x", "image/avif"},
      {"heic brand",
       "\0\0\0\x18"
       "ftypheic\0\0\0\0"s,
       "x", "application/octet-stream"},
      {"mp3 frame", "\xFF\xFB\x90\x64\0\0"s, "x", "audio/mpeg"},
      {"aac frame cut short", "\xFF\xF1\x50\x80\0\0"s, "x",
       "application/octet-stream"},
      {"aac frame", "\xFF\xF1\x50\x40\x01\x7F\xFC"s, "x", "audio/aac"},
      {"aac frame, mpeg-2", "\xFF\xF9\x6C\x40\x01\x7F\xFC"s, "x", "audio/aac"},
      {"aac frame, reserved rate", "\xFF\xF1\x7C\x40\x01\x7F\xFC"s, "x",
       "application/octet-stream"},
      {"aac frame shorter than its header", "\xFF\xF1\x50\x40\x00\x1F\xFC"s,
       "x", "application/octet-stream"},
      {"wasm", "\0asm\1\0\0\0"s, "x", "application/wasm"},
      {"wasm cut short", "\0as"s, "x.wasm", "application/octet-stream"},
      {"avif as compatible brand",
       "\0\0\0\x1C"
       "ftypmif1\0\0\0\0mif1avifmiaf"s,
       "x", "image/avif"},
      {"avif sequence as compatible brand",
       "\0\0\0\x18"
       "ftypmsf1\0\0\0\0avis"s,
       "x", "image/avif"},
      {"heif, not avif",
       "\0\0\0\x18"
       "ftypmif1\0\0\0\0mif1heic"s,
       "x", "application/octet-stream"},
      {"avif brand after the box's end",
       "\0\0\0\x14"
       "ftypmif1\0\0\0\0mif1avif"s,
       "x", "application/octet-stream"},
      {"mp4 audio as compatible brand",
       "\0\0\0\x1C"
       "ftypisom\0\0\2\0isomM4A mp42"s,
       "x", "audio/mp4"},
      {"mp4 video listing audio",
       "\0\0\0\x1C"
       "ftypM4V \0\0\0\1M4V M4A mp42"s,
       "x", "video/mp4"},
      {"other brand, mp4 compatible",
       "\0\0\0\x18"
       "ftypXAVC\0\0\0\0mp42"s,
       "x", "video/mp4"},
      {"quicktime",
       "\0\0\0\x14"
       "ftypqt  \0\0\2\0qt  "s,
       "x", "video/quicktime"},
      {"eot", "\x40\0\0\0\0\0\0\0\1\0\2\0"s + std::string(22, '\0') + "LP", "x",
       "application/vnd.ms-fontobject"},
      {"LP at 34, no eot version", std::string(34, 'a') + "LP", "x.txt",
       "text/plain"},
      {"jpeg xl codestream", "\xFF\x0A\xFA\x1F"s, "x", "image/jxl"},
      {"jpeg xl container", "\0\0\0\x0CJXL \r\n\x87\n\0\0\0\x14"s, "x",
       "image/jxl"},
      {"font collection", "ttcf\0\1\0\0"s, "x", "font/collection"},
      {"ogg", "OggS\0\2"s, "x", "audio/ogg"},
      {"ogg, other version", "OggS\1\2"s, "x", "application/octet-stream"},
      {"riff webp, no vp8 chunk", "RIFF\x10\0\0\0WEBPXXXX"s, "x",
       "application/octet-stream"},
      {"frame, reserved rate", "\xFF\xFB\xF0\x64"s, "x",
       "application/octet-stream"},
      {"webm", "\x1A\x45\xDF\xA3\x9F\x42\x86\x81\x01\x42\x82\x84webm"s, "x",
       "video/webm"},
      {"matroska", "\x1A\x45\xDF\xA3\xA3\x42\x82\x88matroska"s, "x.webm",
       "application/octet-stream"},
      {"svg bare", "<svg xmlns='http://www.w3.org/2000/svg'/>", "x",
       "image/svg+xml"},
      {"svg after prolog",
       "\xEF\xBB\xBF<?xml version='1.0'?>\n<!-- made by hand -->\n"
       "<!DOCTYPE svg PUBLIC '-//W3C//DTD SVG 1.1//EN' 'x' [\n"
       "<!ENTITY a 'b'>\n]>\n<svg>",
       "x", "image/svg+xml"},
      {"svg with prefix", "<s:svg xmlns:s='http://www.w3.org/2000/svg'>", "x",
       "image/svg+xml"},
      {"svg after a comment holding >", "<!-- a > b --><svg>", "x",
       "image/svg+xml"},
      {"svg after a subset holding ] in a quoted value",
       "<!DOCTYPE svg [\n<!ENTITY a \"x]y\">\n<!ENTITY b 'p>q'>\n]>\n<svg>",
       "x", "image/svg+xml"},
      {"svg after a subset holding ] in a comment",
       "<!DOCTYPE svg [<!-- ] > --><?pi ]>?>]><svg>", "x", "image/svg+xml"},
      {"svg after a quoted system id holding > and [",
       "<!DOCTYPE svg SYSTEM \"a>[b\"><svg>", "x", "image/svg+xml"},
      {"subset never closed", "<!DOCTYPE svg [<!ENTITY a 'x'><svg>", "x",
       "application/octet-stream"},
      {"xml, not svg", "\xEF\xBB\xBF<?xml version='1.0'?>\n<note/>", "x.svg",
       "application/xml"},
      {"xml after white space", "\n <?xml version='1.0'?><note/>", "x",
       "application/xml"},
      {"processing instruction, not the declaration",
       "<?xml-stylesheet href='a'?><note/>", "x", "application/octet-stream"},
      {"svg inside html", "<html><svg></svg></html>", "page.html", "text/html"},
      {"svgz-like name only", "<svgfoo/>", "x.svg", "application/octet-stream"},
      {"comment never closed", "<!-- <svg>", "x", "application/octet-stream"},
      {"extension any case", "body{}", "STYLE.CSS", "text/css"},
      {"extension of the name, not the folder", "x", "my.css/README",
       "application/octet-stream"},
      {"javascript", "let a;", "app.js", "text/javascript"},
      {"json", "{}", "a.json", "application/json"},
      {"markdown", "# Title", "README.md", "text/markdown"},
      {"xml by name", "<note/>", "a.XML", "application/xml"},
      {"web app manifest", "{}", "site.webmanifest",
       "application/manifest+json"},
      {"no extension", "plain", "README", "application/octet-stream"},
      {"empty file", "", "empty.txt", "text/plain"},
  };
  // EXPECT rather than ASSERT lets the rest of the table run after a mismatch, and the row's label
  // tells which one it was.
  for (const MediaCase& c : cases) {
    EXPECT_EQ(TypeOf(c.head, c.name), c.expected) << c.what;
  }
}

// Widens char by char, which is right for ASCII alone: where NativePath is made of wide
// characters, a UTF-8 byte from 0x80 up would become a character of its own instead of part of
// one.
NativePath Native(const std::string& ascii) {
  return NativePath(ascii.begin(), ascii.end());
}

// A whole file's bytes with the exact start its URL must have. The prefix has to end in
// ";base64,", since the loop below cuts that off by length to find the media type.
struct CharsetCase {
  const char* what;
  std::string bytes;
  const char* name;
  const char* prefix;
};

// A text type says charset=utf-8 exactly when all of its bytes are UTF-8
// and not all ASCII; the whole file decides, far beyond the head the
// media type is read from.
TEST(DataUrlCharset, TextTypesSayUtf8WhenTheWholeFileIsUtf8BeyondAscii) {
  // Long enough that bytes put after it lie far from the file's start. A verdict reached on the
  // first bytes alone would call the first of the two "far in" rows ASCII and the second valid
  // UTF-8.
  const std::string far(100000, 'a');
  // The rows without a charset differ in reason: E9 starts a character that is not finished, ED A0
  // 80 would be a surrogate, C0 AF is a two-byte form of a one-byte character, and C3 at the end
  // lacks its second byte. JSON and SVG go without one although their bytes are valid UTF-8 beyond
  // ASCII, so the media type matters as well as the bytes.
  const CharsetCase cases[] = {
      {"utf-8 page", "<p>caf\xC3\xA9 \xE2\x9C\x93", "page.html",
       "data:text/html;charset=utf-8;base64,"},
      {"ascii page", "<p>cafe", "page.html", "data:text/html;base64,"},
      {"byte-order mark", "\xEF\xBB\xBFp{}", "a.css",
       "data:text/css;charset=utf-8;base64,"},
      {"latin-1", "caf\xE9", "notes.txt", "data:text/plain;base64,"},
      {"surrogate", "\xED\xA0\x80", "notes.txt", "data:text/plain;base64,"},
      {"overlong", "\xC0\xAF", "notes.txt", "data:text/plain;base64,"},
      {"cut at the end", "caf\xC3", "notes.txt", "data:text/plain;base64,"},
      {"non-ascii far in", far + "\xC3\xA9", "a.csv",
       "data:text/csv;charset=utf-8;base64,"},
      {"invalid far in", "\xC3\xA9" + far + "\xFF", "a.csv",
       "data:text/csv;base64,"},
      {"nul is utf-8", "\xC3\xA9"s + '\0', "a.js",
       "data:text/javascript;charset=utf-8;base64,"},
      {"json is always utf-8", "{\"a\":\"\xC3\xA9\"}", "a.json",
       "data:application/json;base64,"},
      {"svg declares its own",
       "<svg xmlns='http://www.w3.org/2000/svg'><!-- \xC3\xA9 --></svg>",
       "a.svg", "data:image/svg+xml;base64,"},
      {"not a text type", "\xC3\xA9", "a.bin",
       "data:application/octet-stream;base64,"},
  };
  for (const CharsetCase& c : cases) {
    // A new disk and clipboard for each row keep one row's file or text from satisfying the checks
    // of the next.
    FakeDisk disk;
    disk.files[c.name] = c.bytes;
    FakeClipboard clipboard;
    const DataUrlOutcome outcome =
        CopyDataUrls({Native(c.name)}, disk.input(), clipboard);
    // These have to be ASSERTs: the lines after them read the clipboard's optional text and the
    // first entry, which exist only if the copy succeeded.
    ASSERT_TRUE(outcome.copied) << c.what;
    const std::string prefix = c.prefix;
    ASSERT_TRUE(clipboard.text->starts_with(prefix)) << c.what;
    EXPECT_EQ(outcome.entries[0].length,
              prefix.size() + base64::EncodedLength(c.bytes.size()))
        << c.what;
    // The entry's length counts the URL's characters; the text on the clipboard holds one more,
    // the NUL that ends it.
    EXPECT_EQ(clipboard.text->size(), outcome.entries[0].length + 1) << c.what;
    const std::string shown = SummarizeDataUrls(outcome).text;
    // Cuts "data:" (5 characters) from the front and ";base64," (8) from the end, 13 together.
    // "data:text/html;base64," has 22 characters, so 9 are left, "text/html"; with a charset the
    // notification must show that too.
    EXPECT_NE(shown.find("(" + prefix.substr(5, prefix.size() - 13) + ", "),
              std::string::npos)
        << c.what << ": " << shown;
  }
}

// However the blocks cut the characters, the facts are those of the
// whole text.
TEST(DataUrlCharset, BlocksMayCutCharacters) {
  // The first text holds characters of one to four bytes and is the one expected to be UTF-8
  // beyond ASCII. The others end inside a character, have a new lead byte where a continuation is
  // due, are plain ASCII, lie above the last code point U+10FFFF, or spell in three bytes what
  // fits in two.
  const std::string texts[] = {"a\xC3\xA9\xE2\x9C\x93\xF0\x9F\x98\x80z",
                               "ab\xE2\x9C",
                               "\xE2\x9C\xC3",
                               "abc",
                               "\xF4\x90\x80\x80",
                               "\xE0\x9F\x80"};
  // The span refers to the text's own bytes and copies nothing, so the text must outlive it; here
  // the strings of the array do.
  const auto bytes = [](std::string_view text) {
    return std::span(reinterpret_cast<const std::uint8_t*>(text.data()),
                     text.size());
  };
  for (const std::string& text : texts) {
    ContentFacts whole;
    whole.Add(bytes(text));
    // The expected answer comes from a check of the whole text at once, so the block-wise result
    // is compared with a separate route and not with itself.
    const bool expected =
        IsUtf8WithoutNul(text) &&
        std::any_of(text.begin(), text.end(), [](char c) { return c & 0x80; });
    EXPECT_EQ(whole.IsUtf8BeyondAscii(), expected) << text;
    // The cut runs from 0 to the full size inclusive, so the first or the second block is empty at
    // the ends. An empty block must neither finish a character that is still open nor make it
    // invalid.
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
      ContentFacts split;
      split.Add(bytes(text).first(cut));
      split.Add(bytes(text).subspan(cut));
      EXPECT_EQ(split.IsUtf8BeyondAscii(), expected) << text << " at " << cut;
    }
    // One byte at a time carries an open character across several calls: the four bytes F0 9F 98
    // 80 arrive in four blocks. A text that ends in an open character, such as "ab" with E2 9C,
    // must still come out as not UTF-8.
    ContentFacts byteByByte;
    for (std::size_t at = 0; at < text.size(); ++at)
      byteByByte.Add(bytes(text).subspan(at, 1));
    EXPECT_EQ(byteByByte.IsUtf8BeyondAscii(), expected) << text;
  }
}

// Keeps the order given, on which the order of the URLs and the place of a failing file depend.
std::vector<NativePath> Files(std::initializer_list<const char*> names) {
  std::vector<NativePath> files;
  for (const char* name : names) files.push_back(Native(name));
  return files;
}

// A std::string copy of the clipboard's line end, so that it can be joined with literals by +. It
// is a different constant from testing::kLineEnd, which ends lines of captured console output
// further down.
const std::string kLineEnd(kClipboardLineEnd);

// Two files, through a clipboard that takes copies of the parts unless a
// test says otherwise.
struct DataUrlFiles {
  // The expected lengths in many tests follow from these two files. The 3 bytes of a.css give 4
  // Base64 characters after a prefix of 21, so 25; the 8 bytes of b.png give 12 after a prefix of
  // 22, so 34.
  DataUrlFiles() {
    disk.files["a.css"] = "p{}";
    disk.files["dir/b.png"] = "\x89PNG\r\n\x1A\n";
  }
  // Reads from the disk and writes to the clipboard of this object, so a test sets faults, limits
  // or extra files on those members before it calls this.
  DataUrlOutcome Copy(std::initializer_list<const char*> names) {
    return CopyDataUrls(Files(names), disk.input(), clipboard);
  }
  FakeDisk disk;
  FakeClipboard clipboard;
};

using ClipboardKind = FakeClipboard::Kind;

// Runs each TEST_P below once per kind of clipboard, with a new disk and clipboard each time.
// DataUrlFiles is a base of its own so that a test that needs one fixed kind can use the same
// files without the parameter.
struct DataUrlRun : DataUrlFiles, ::testing::TestWithParam<ClipboardKind> {
  DataUrlRun() { clipboard.kind = GetParam(); }
};

// The files are asked for in the opposite order to the one the fixture adds them in, so an order
// taken from the disk instead of the arguments would show.
TEST_P(DataUrlRun, SeveralFilesGiveOneUrlALineInOrder) {
  const DataUrlOutcome outcome = Copy({"dir/b.png", "a.css"});
  ASSERT_TRUE(outcome.copied);
  // The line end stands between the URLs and not after the last one; what follows the last is the
  // NUL that ends the text.
  EXPECT_EQ(clipboard.text, "data:image/png;base64,iVBORw0KGgo=" + kLineEnd +
                                "data:text/css;base64,cHt9"s + '\0');
  ASSERT_EQ(outcome.entries.size(), 2u);
  // The outcome names a file by its last component, so "dir/b.png" becomes "b.png".
  EXPECT_EQ(outcome.names, (std::vector<std::string>{"b.png", "a.css"}));
  EXPECT_EQ(outcome.entries[0].mediaType, "image/png");
  EXPECT_EQ(outcome.entries[0].length, 34u);
  EXPECT_EQ(outcome.entries[1].length, 25u);
  EXPECT_FALSE(disk.isOpen());
  // Only the prefixes and the line end are copied into a clipboard's own
  // block; the Base64 text is encoded in place.
  if (GetParam() == ClipboardKind::kBlock) {
    // For these two files that is 22 + 21 characters and one line end. The 16 Base64 characters
    // are missing from the sum, as is the terminator, so an extra copy of either would fail this
    // check.
    EXPECT_EQ(clipboard.copiedIntoBlock, DataUrlPrefix("image/png").size() +
                                             kLineEnd.size() +
                                             DataUrlPrefix("text/css").size());
  }
}

// The clipboard is told the whole text's length before the first part:
// each prefix, each file's Base64 length, the line ends between the URLs.
TEST_P(DataUrlRun, StartTextIsGivenTheWholeTextsLength) {
  // An empty file still gives a URL, which is its prefix alone: "data:text/plain;base64," has 23
  // characters. Four bytes need two groups of Base64, so 8 characters after the prefix of 37.
  disk.files["empty.txt"] = "";
  disk.files["four.bin"] = "1234";
  const struct {
    std::vector<NativePath> files;
    std::uint64_t length;
  } cases[] = {
      {Files({"empty.txt"}), 23},
      {Files({"a.css"}), 21 + 4},
      {Files({"four.bin"}), 37 + 8},
      {Files({"dir/b.png", "empty.txt", "a.css"}),
       34 + kLineEnd.size() + 23 + kLineEnd.size() + 25},
  };
  for (const auto& c : cases) {
    // The clipboard is shared by the rows. Without the reset a length left by the row before could
    // stand in for one that was not given this time.
    clipboard.startedLength.reset();
    ASSERT_TRUE(CopyDataUrls(c.files, disk.input(), clipboard).copied);
    EXPECT_EQ(clipboard.startedLength, c.length);
    EXPECT_EQ(clipboard.text->size(), c.length + 1);  // and its terminator
  }
}

// Each block is a multiple of 3 bytes, so that padding ends only the last.
TEST_P(DataUrlRun, LargeFileIsOneUnbrokenText) {
  std::string bytes(200000, '\0');
  // The first term repeats after 256 bytes; the second grows by one every 251 bytes, so that bytes
  // 256 apart differ. Blocks that were swapped or read twice would then be likely to show in the
  // comparison below.
  for (std::size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<char>(i * 7 + i / 251);
  disk.files["big.bin"] = bytes;
  ASSERT_TRUE(Copy({"big.bin"}).copied);
  // 200000 bytes make 66667 groups of three, the last one incomplete, and so 266668 characters
  // after the prefix of 37.
  EXPECT_EQ(clipboard.startedLength, 37u + 266668u);
  // Drops the terminator, which the Base64 decoder must not be given.
  const std::string text =
      clipboard.text->substr(0, clipboard.text->size() - 1);
  const std::string prefix = "data:application/octet-stream;base64,";
  ASSERT_EQ(text.substr(0, prefix.size()), prefix);
  std::string encoded = text.substr(prefix.size());
  ASSERT_EQ(encoded.size(), (bytes.size() + 2) / 3 * 4);
  // The search finds the first "=", so its being the last character proves two things at once: two
  // bytes were left over at the end, and no padding stands inside the text where two blocks meet.
  EXPECT_EQ(encoded.find('='), encoded.size() - 1);  // 200000 % 3 == 2
  // The destination already has the size of the original file, so the decoder gets exactly the
  // room the text should fill.
  std::vector<std::uint8_t> decoded(bytes.size());
  base64::Decode(encoded, decoded);
  EXPECT_TRUE(std::equal(decoded.begin(), decoded.end(), bytes.begin(),
                         [](std::uint8_t a, char b) {
                           // A char may be signed: a byte of 0x80 would then compare as -128 with
                           // 128 and look different. The cast puts both sides in the same range.
                           return a == static_cast<std::uint8_t>(b);
                         }));
}

// A fault is a plain function on the disk, so a row can be struck into a fresh disk once for each
// order of the files.
struct FileFault {
  const char* what;
  void (*apply)(FakeDisk&);
  const char* message;
};

// A file that fails, first or after another, leaves the clipboard as it
// was and names itself; the others' URLs go nowhere.
TEST_P(DataUrlRun, FailingFileLeavesClipboardAsItWas) {
  // The false lengths suit both files, of 8 and 3 bytes: 20 is more than either has and 2 is less
  // than either. The row therefore fails whichever file is read first.
  const FileFault faults[] = {
      {"missing", [](FakeDisk& d) { d.files.erase("dir/b.png"); },
       "Can not open input file"},
      {"shorter than its length", [](FakeDisk& d) { d.reportedLength = 20; },
       "Error reading file"},
      {"longer than its length", [](FakeDisk& d) { d.reportedLength = 2; },
       "Error reading file"},
      {"read error", [](FakeDisk& d) { d.fileErrorAt = FakeDisk::Step::kRead; },
       "Error while reading file"},
      {"length unknown",
       [](FakeDisk& d) { d.fileErrorAt = FakeDisk::Step::kLength; },
       "Error while reading file"},
      {"memory", [](FakeDisk& d) { d.memoryErrorAt = FakeDisk::Step::kRead; },
       "Error while reading file: memory allocation"},
      {"rewritten while read, same length",
       [](FakeDisk& d) { d.inputChanges = true; }, "Error reading file"},
      {"change unknown",
       [](FakeDisk& d) { d.fileErrorAt = FakeDisk::Step::kChangeCheck; },
       "Error while reading file"},
      // The program's largest file is read (and found short here); one
      // byte more is refused before a byte is read.
      {"the largest file",
       [](FakeDisk& d) { d.reportedLength = kBase64LongestInput; },
       "Error reading file"},
      {"larger than the largest file",
       [](FakeDisk& d) { d.reportedLength = kBase64LongestInput + 1; },
       "Error while reading file"},
  };
  for (const FileFault& fault : faults) {
    // Both orders matter most for the missing file: in one it is the first to be opened, in the
    // other a.css has already been measured and must still leave no trace on the clipboard.
    for (const auto& order :
         {Files({"dir/b.png", "a.css"}), Files({"a.css", "dir/b.png"})}) {
      // Each run gets a new disk with the fixture's files, because a fault stays on a disk once it
      // is struck.
      FakeDisk faulty;
      faulty.files = disk.files;
      fault.apply(faulty);
      // A text put there beforehand tells "left alone" from "emptied": after a failure the
      // clipboard must hold this very text.
      clipboard.text = "before";
      const DataUrlOutcome outcome =
          CopyDataUrls(order, faulty.input(), clipboard);
      EXPECT_FALSE(outcome.copied) << fault.what;
      EXPECT_TRUE(outcome.fileFailed) << fault.what;
      EXPECT_EQ(outcome.failure, fault.message) << fault.what;
      EXPECT_EQ(clipboard.text, "before") << fault.what;
      EXPECT_FALSE(faulty.isOpen()) << fault.what;
      // Every fault but the missing b.png strikes the first file.
      const bool missing = std::string(fault.what) == "missing";
      // There is one entry for each file that went well before the failure, so their number is the
      // index of the failing file among the names. With a.css first and b.png missing there is one
      // entry, and names[1] is "b.png"; a fault in the first file leaves none.
      EXPECT_EQ(outcome.names[outcome.entries.size()],
                missing ? "b.png" : outcome.names.front())
          << fault.what;
    }
  }
}

// A change to one file, made while a run is under way. The file is the disk's own key for it, and
// the message is the failure the outcome must give.
struct Change {
  const char* what;
  const char* file;
  const char* name;  // as the notification gives it
  // Gets the bytes of the changed file and the whole disk, because a removal has to work on the
  // disk. After a removal the reference to the bytes is dead, so such a function must not use it.
  void (*apply)(std::string& bytes, FakeDisk& disk);
  const char* message;
};

// Between the pass that measures a file and the one that encodes it, the
// file changes: its URL would not be the one measured, so the run stops
// with the clipboard as it was.
TEST_P(DataUrlRun, FileChangedBetweenThePassesLeavesClipboardAsItWas) {
  // A length check on the URL would miss one of these: a.css cut from 3 bytes to 2 still encodes
  // to 4 characters, "cHs=", so the number of bytes has to match as well. Changing byte 3 of b.png
  // breaks its signature and with it the media type. The other same-length change turns a.css into
  // UTF-8 beyond ASCII, which would add a charset to its prefix.
  const Change changes[] = {
      {"grew", "a.css", "a.css", [](std::string& b, FakeDisk&) { b += "q"; },
       "Error reading file"},
      {"shrank", "a.css", "a.css",
       [](std::string& b, FakeDisk&) { b.pop_back(); }, "Error reading file"},
      {"another type, same length", "dir/b.png", "b.png",
       [](std::string& b, FakeDisk&) { b[3] = 'X'; }, "Error reading file"},
      {"another charset, same length", "a.css", "a.css",
       [](std::string& b, FakeDisk&) { b = "\xC3\xA9}"; },
       "Error reading file"},
      {"removed", "dir/b.png", "b.png",
       [](std::string&, FakeDisk& d) { d.files.erase("dir/b.png"); },
       "Can not open input file"},
  };
  for (const Change& change : changes) {
    for (const auto& order :
         {Files({"dir/b.png", "a.css"}), Files({"a.css", "dir/b.png"})}) {
      FakeDisk changing;
      changing.files = disk.files;
      int opened = 0;
      // A file is opened once to be measured and once to be encoded, so the change is made just
      // ahead of its second opening. Openings of the other file are not counted. The hook holds
      // references to locals of this loop and must not be called after them.
      changing.beforeOpen = [&](const std::string& path) {
        if (path == change.file && ++opened == 2)
          change.apply(changing.files[path], changing);
      };
      clipboard.text = "before";
      const DataUrlOutcome outcome =
          CopyDataUrls(order, changing.input(), clipboard);
      // Proves that the second opening took place and the change was made; otherwise a failure in
      // the first pass could pass for the one meant here.
      EXPECT_EQ(opened, 2) << change.what;
      EXPECT_FALSE(outcome.copied) << change.what;
      EXPECT_TRUE(outcome.fileFailed) << change.what;
      EXPECT_EQ(outcome.failure, change.message) << change.what;
      EXPECT_EQ(clipboard.text, "before") << change.what;
      EXPECT_FALSE(changing.isOpen()) << change.what;
      // Both files were measured before this failure, yet the entries must again number the files
      // before the failing one, now in the encoding pass. If they still held both measurements,
      // this index would lie past the names.
      EXPECT_EQ(outcome.names[outcome.entries.size()], change.name)
          << change.what;
    }
  }
}

// The name each file is opened by is the one the system gave, as it came:
// on Windows a name with an unpaired surrogate, which no 8-bit text holds,
// and on POSIX bytes that are no UTF-8, which are shown escaped.
TEST_P(DataUrlRun, FilesAreOpenedByTheNamesTheSystemGave) {
#ifdef _WIN32
  // The name ends up in the outcome as the three bytes ED A0 80, the surrogate written as UTF-8
  // would write it. That is for showing; the name used for opening has to keep the single unit
  // D800.
  const NativePath odd = L"dir\\odd\xD800.bin";
  const std::string shown = "odd\xED\xA0\x80.bin";
#else
  // The outcome keeps the byte FF as it is. Escaping it is left to the point where the name is
  // shown.
  const NativePath odd = "dir/odd\xFF.bin";
  const std::string shown = "odd\xFF.bin";
#endif
  // The fake disk finds files by a narrow string, so the native name goes through the disk's own
  // conversion to give the same key that an opening will look up.
  disk.files[FakeDisk::NameOf(odd)] = "1234";
  const std::vector<NativePath> files = {odd, Native("a.css")};
  const DataUrlOutcome outcome = CopyDataUrls(files, disk.input(), clipboard);
  ASSERT_TRUE(outcome.copied);
  EXPECT_EQ(clipboard.text, "data:application/octet-stream;base64,MTIzNA==" +
                                kLineEnd + "data:text/css;base64,cHt9"s + '\0');
  EXPECT_EQ(outcome.names, (std::vector<std::string>{shown, "a.css"}));
  // Each file twice: measured, then read for its URL.
  EXPECT_EQ(disk.nativeOpened,
            (std::vector<NativePath>{odd, files[1], odd, files[1]}));
}

// A test's own reading of a percent-encoded text: each %XX one byte, any
// other character itself; nullopt for a "%" without two hex digits.
std::optional<std::string> PercentDecoded(std::string_view text) {
  // Kept apart from the encoder under test, so that a mistake in the encoder is not undone by the
  // same mistake here.
  std::string bytes;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] != '%') {
      bytes += text[at];
      continue;
    }
    // Both digits must lie inside the text. In "%4", with a size of 2 and the "%" at 0, 0 + 2 is
    // not below the size, so the escape is refused before the missing digit is read.
    if (at + 2 >= text.size() || !std::isxdigit(text[at + 1]) ||
        !std::isxdigit(text[at + 2]))
      return std::nullopt;
    bytes += static_cast<char>(
        std::stoi(std::string(text.substr(at + 1, 2)), nullptr, 16));
    // Skips the two digits; the loop's own step then passes the "%".
    at += 2;
  }
  return bytes;
}

// Every byte outside letters, digits and - . _ ~ ! $ * + , / : ; = ? @ is
// escaped, so that the text is safe in a quoted attribute, a CSS url() in
// either quotes and a srcset; and it decodes to the bytes.
TEST(DataUrlSvg, PercentEncodingEscapesAllButTheSafeSet) {
  // The 62 letters and digits and these 15 marks stay as they are, which leaves 179 of the 256
  // byte values to be escaped.
  const std::string safe =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
      "-._~!$*+,/:;=?@";
  // The counter is an int because a byte-sized one would wrap from 255 to 0 and the loop would not
  // end.
  for (int value = 0; value < 256; ++value) {
    const auto byte = static_cast<std::uint8_t>(value);
    // The buffer has room for the longest form one byte can take. PercentEncode gets no size, so
    // the caller must provide the room; the length measured beforehand then cuts the text to what
    // was written.
    std::string out(kPercentEncodedMax, '\0');
    const std::size_t length = PercentEncodedLength({&byte, 1});
    PercentEncode({&byte, 1}, out.data());
    out.resize(length);
    const bool kept = safe.find(static_cast<char>(byte)) != std::string::npos;
    // Escapes use upper-case digits, high half first: a double quote, 0x22, becomes %22, and the
    // byte 0xE9 becomes %E9.
    EXPECT_EQ(out, kept ? std::string(1, static_cast<char>(byte))
                        : std::string(1, '%') + "0123456789ABCDEF"[byte >> 4] +
                              "0123456789ABCDEF"[byte & 0xF])
        << value;
  }
  // Checks the test's own list, not the encoder: if one of these characters were added to the list
  // above, the loop before would accept it unescaped without complaint.
  for (const char c : std::string("\"'<>#%&\\() \t\r\n^`{|}[]"))
    EXPECT_EQ(safe.find(c), std::string::npos) << c;
}

struct SvgCase {
  const char* what;
  std::string bytes;
  // The form expected. It follows from the share of characters that need escaping, not from the
  // size of the file.
  bool percentEncoded;
};

// An SVG's URL is percent-encoded when that is shorter than Base64, and
// its text decodes to the file's bytes either way; the notification says
// which form it is.
TEST_P(DataUrlRun, SvgIsPercentEncodedWhenThatIsShorter) {
  // Has 40 characters, of which 5 need escaping: both angle brackets, the blank and the two single
  // quotes.
  const std::string open = "<svg xmlns='http://www.w3.org/2000/svg'>";
  // Path data needs no escape at all, so this long text stays percent-encoded, and it is large
  // enough to be handled in several blocks.
  std::string path;
  while (path.size() < 200000) path += "M0,0L10,10L20,0Z";
  // An escape adds two characters while Base64 adds a third of the whole, so percent-encoding wins
  // while fewer than about one byte in six is escaped. The first row has 74 bytes with 12 escapes:
  // 19 + 98 = 117 characters against 26 + 100 = 126 in Base64. The second has 70 bytes with 22
  // escapes: 19 + 114 = 133 against 26 + 96 = 122, so it goes out as Base64.
  const SvgCase cases[] = {
      {"path data", open + "<path d='M0,0L10,10L20,0Z'/></svg>", true},
      {"blanks and quotes", open + "<g> <a \"b\" c=\"d\"/> </g> </svg>", false},
      {"text beyond ascii",
       open + "<text>\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E</text></svg>", false},
      {"several blocks", open + "<path d='" + path + "'/></svg>", true},
  };
  for (const SvgCase& c : cases) {
    disk.files["d.svg"] = c.bytes;
    // The count would otherwise carry over from the row before, as the rows share one clipboard.
    clipboard.copiedIntoBlock = 0;
    const DataUrlOutcome outcome = Copy({"d.svg"});
    ASSERT_TRUE(outcome.copied) << c.what;
    const std::string url =
        clipboard.text->substr(0, clipboard.text->size() - 1);
    EXPECT_EQ(url.size(), outcome.entries[0].length) << c.what;
    EXPECT_EQ(outcome.entries[0].form.percentEncoded, c.percentEncoded)
        << c.what;
    const std::string percentPrefix = "data:image/svg+xml,";
    const std::string base64Prefix = "data:image/svg+xml;base64,";
    const std::size_t base64Length =
        base64Prefix.size() + base64::EncodedLength(c.bytes.size());
    if (c.percentEncoded) {
      ASSERT_TRUE(url.starts_with(percentPrefix)) << c.what;
      // Strictly shorter here, while the Base64 branch below accepts an equal length: a tie goes
      // to Base64.
      EXPECT_LT(url.size(), base64Length) << c.what;
      // A broken escape gives nullopt, which equals no string, so malformed text fails here just
      // as wrong bytes do.
      EXPECT_EQ(PercentDecoded(url.substr(percentPrefix.size())), c.bytes)
          << c.what;
    } else {
      ASSERT_TRUE(url.starts_with(base64Prefix)) << c.what;
      const auto bytes =
          std::span(reinterpret_cast<const std::uint8_t*>(c.bytes.data()),
                    c.bytes.size());
      EXPECT_LE(url.size(), percentPrefix.size() + PercentEncodedLength(bytes))
          << c.what;
    }
    const std::string shown = SummarizeDataUrls(outcome).text;
    EXPECT_NE(shown.find(c.percentEncoded ? "(image/svg+xml, percent-encoded, "
                                          : "(image/svg+xml, Base64, "),
              std::string::npos)
        << c.what << ": " << shown;
    // Only the prefix is copied into a clipboard's own block; the text is
    // encoded in place.
    if (GetParam() == ClipboardKind::kBlock) {
      EXPECT_EQ(clipboard.copiedIntoBlock,
                (c.percentEncoded ? percentPrefix : base64Prefix).size())
          << c.what;
    }
  }
}

// Between the passes an SVG changes at the same length: a text of another
// length, or of the other form, is no longer the URL measured.
TEST_P(DataUrlRun, SvgChangedBetweenThePassesLeavesClipboardAsItWas) {
  // These 39 bytes hold 9 escapes, which makes 19 + 57 = 76 characters, just below the 26 + 52 =
  // 78 of Base64. Being this close to the border, two more escapes are enough to change the form.
  const std::string svg = "<svg><path d='M0,0L10,10L20,0Z'/></svg>";
  const struct {
    const char* bytes;
    bool stillItsUrl;  // the same length in the same form
  } changes[] = {{"<svg><path d='M0,0 10,10 20,0Z'/></svg>", false},
                 {"<svg><path d='M0,0L10,10L20,0z'/></svg>", true}};
  // The first change turns two letters L into blanks: still 39 bytes, but two more escapes make 80
  // characters, so Base64 would now be the shorter form and the URL is not the one measured. The
  // second turns Z into z, which alters neither length nor form, and the run goes through with the
  // new bytes.
  for (const auto& change : changes) {
    const char* changed = change.bytes;
    FakeDisk changing;
    changing.files["d.svg"] = svg;
    int opened = 0;
    // Counts each opening without looking at the path, which works because this disk holds a
    // single file.
    changing.beforeOpen = [&](const std::string&) {
      if (++opened == 2) changing.files["d.svg"] = changed;
    };
    clipboard.text = "before";
    const DataUrlOutcome outcome =
        CopyDataUrls(Files({"d.svg"}), changing.input(), clipboard);
    EXPECT_EQ(outcome.copied, change.stillItsUrl) << changed;
    if (change.stillItsUrl) continue;
    EXPECT_EQ(outcome.failure, "Error reading file") << changed;
    EXPECT_EQ(clipboard.text, "before") << changed;
    EXPECT_FALSE(changing.isOpen()) << changed;
  }
}

// A refusal by the clipboard is not a file's fault, so fileFailed stays false and the message
// speaks of the clipboard. The files must be closed by then all the same.
TEST_P(DataUrlRun, RefusingClipboardIsReportedAsTheClipboards) {
  clipboard.refuses = true;
  const DataUrlOutcome outcome = Copy({"a.css", "dir/b.png"});
  EXPECT_FALSE(outcome.copied);
  EXPECT_FALSE(outcome.fileFailed);
  EXPECT_EQ(outcome.failure,
            "The data: URL text could not be copied into the clipboard");
  // The fixture's clipboard starts without a text, and a refused copy must leave it that way, with
  // no partial text.
  EXPECT_EQ(clipboard.text, std::nullopt);
  EXPECT_FALSE(disk.isOpen());
}

// Folders are passed over as in the Base64 entry: never opened nor
// reported as a file that failed, said once at the end; only folders are a
// failure.
TEST_P(DataUrlRun, FoldersArePassedOverAndNamedOnce) {
  // These folders exist only in this set, not on the fake disk. Opening one would therefore fail
  // like a missing file, which is how an unskipped folder would show.
  const std::set<NativePath> folders = {Native("photos"), Native("dir/music")};
  const FolderCheck isFolder = [&](const NativePath& path) {
    return folders.count(path) != 0;
  };
  const std::string note = "\nFolders are not converted.";
  // Folders are dropped before files are counted: one file beside a folder gets the wording for a
  // single file, and a missing file beside a folder is not called "file 1 of 2". The note about
  // folders appears once, at the end, even where two were passed over; with nothing but folders it
  // is the whole text, and the status is 1.
  const struct {
    std::vector<NativePath> arguments;
    int status;
    Notification shown;
    std::optional<std::string> copied;  // none: the clipboard as it was
  } cases[] = {
      {Files({"photos", "a.css"}),
       0,
       {"Quillverantix: a.css",
        "The clipboard holds its data: URL (text/css, 25 characters)." + note,
        false},
       "data:text/css;base64,cHt9"},
      {Files({"dir/b.png", "photos", "a.css", "dir/music"}),
       0,
       {"Quillverantix: 2 data: URLs copied",
        "The clipboard holds 2 data: URLs, one a line, in this order:\n"
        "b.png: image/png, 34 characters\n"
        "a.css: text/css, 25 characters" +
            note,
        false},
       "data:image/png;base64,iVBORw0KGgo=" + kLineEnd +
           "data:text/css;base64,cHt9"},
      {Files({"photos", "missing.png"}),
       1,
       {"Quillverantix failed: missing.png",
        "Can not open input file\nThe clipboard was not changed." + note, true},
       std::nullopt},
      {Files({"photos", "dir/music"}),
       1,
       {"Quillverantix failed", "Folders are not converted.", true},
       std::nullopt},
  };
  for (const auto& c : cases) {
    // The disk is shared by the rows, so its list of openings has to start empty for the check on
    // folders to speak of this run.
    disk.nativeOpened.clear();
    clipboard.text = "before";
    testing::RecordingNotifier notifier;
    EXPECT_EQ(
        RunDataUrls(c.arguments, isFolder, disk.input(), clipboard, notifier),
        c.status);
    for (const NativePath& opened : disk.nativeOpened)
      EXPECT_EQ(folders.count(opened), 0u);
    // On success the expected text gains the terminator; otherwise the text put there before the
    // run must still be in place.
    EXPECT_EQ(clipboard.text, c.copied ? *c.copied + '\0' : "before");
    // Exactly one notification per run, whatever the result. It must be an ASSERT because the next
    // lines read the first one.
    ASSERT_EQ(notifier.shown.size(), 1u);
    EXPECT_EQ(notifier.shown[0].title, c.shown.title);
    EXPECT_EQ(notifier.shown[0].text, c.shown.text);
    EXPECT_EQ(notifier.shown[0].failure, c.shown.failure);
  }
}

// Without this the TEST_P bodies above would have no parameter to run with. The last argument
// turns the kind into a readable suffix of the test's name, which has to differ between the
// values.
INSTANTIATE_TEST_SUITE_P(Clipboards, DataUrlRun,
                         ::testing::Values(ClipboardKind::kCopies,
                                           ClipboardKind::kBlock),
                         [](const auto& info) {
                           return info.param == ClipboardKind::kBlock
                                      ? "Block"
                                      : "Copies";
                         });

// The data: URL mode says of a file what the program prints of it: the
// same fault, struck in both, gives the same text, a whole line of the
// program's output.
TEST(DataUrlFailure, SaysOfAFileWhatTheProgramPrints) {
  // The expected texts are the constants shared with the program, so this table holds when a
  // wording changes; the literal wordings are pinned by the fault table further up.
  const struct {
    const char* what;
    void (*apply)(FakeDisk&);
    std::string_view message;
  } faults[] = {
      {"missing", [](FakeDisk& d) { d.files.clear(); }, kCanNotOpenInput},
      {"shorter than its length", [](FakeDisk& d) { d.bytesAvailable = 1; },
       kInputNotWhole},
      {"longer than its length", [](FakeDisk& d) { d.reportedLength = 2; },
       kInputNotWhole},
      {"rewritten while read", [](FakeDisk& d) { d.inputChanges = true; },
       kInputNotWhole},
      {"read error", [](FakeDisk& d) { d.fileErrorAt = FakeDisk::Step::kRead; },
       kInputReadFailed},
      {"length unknown",
       [](FakeDisk& d) { d.fileErrorAt = FakeDisk::Step::kLength; },
       kInputReadFailed},
      {"memory", [](FakeDisk& d) { d.memoryErrorAt = FakeDisk::Step::kRead; },
       kInputReadNoMemory},
      {"larger than the largest file",
       [](FakeDisk& d) { d.reportedLength = kBase64LongestInput + 1; },
       kInputReadFailed},
  };
  for (const auto& fault : faults) {
    FakeServices program;
    program.disk.files["in/a.css"] = "p{}";
    // Struck after the file has been added, since "missing" works by clearing the disk.
    fault.apply(program.disk);
    // Has to exist before the conversion runs, so that what is printed ends up in it.
    testing::CapturedOutput printed;
    Services services = program.Bind();
    EXPECT_EQ(RunConversion("in/a.css", true, services), 1) << fault.what;

    // A second disk with the same file and the same fault: nothing the conversion did to its own
    // disk can reach the data: URL run.
    FakeDisk disk;
    disk.files["in/a.css"] = "p{}";
    fault.apply(disk);
    FakeClipboard clipboard;
    const DataUrlOutcome outcome =
        CopyDataUrls(Files({"in/a.css"}), disk.input(), clipboard);
    EXPECT_TRUE(outcome.fileFailed) << fault.what;
    EXPECT_EQ(outcome.failure, fault.message) << fault.what;

    const std::string& text = printed.Text();
    const std::size_t at = text.find(outcome.failure);
    // An ASSERT, because taking the rest of the text from a position that was not found would
    // throw.
    ASSERT_NE(at, std::string::npos) << fault.what << ": " << text;
    const std::string after = text.substr(at + outcome.failure.size());
    ASSERT_GT(at, 0u) << fault.what;
    // A newline before and a line end or nothing after make it a whole line. Finding the text
    // alone would not do: "Error while reading file" is also the start of "Error while reading
    // file: memory allocation".
    EXPECT_EQ(text[at - 1], '\n') << fault.what;
    EXPECT_TRUE(after.empty() || after.starts_with(testing::kLineEnd))
        << fault.what << ": " << text;
  }
}

// A clipboard that needs the whole text in one block of its own (Windows)
// may not get one that large: then no file is read a second time, the
// clipboard is left as it was, and the notification says why.
TEST(DataUrlBlock, BlockThatCannotBeHadLeavesClipboardAsItWas) {
  // The length of the text for b.png, a line end and a.css, without the terminator.
  const std::uint64_t length = 34 + kLineEnd.size() + 25;
  // One short of the need and exactly the need: the first must fail and the second succeed, which
  // shows that the limit is met to the character.
  for (const std::uint64_t limit : {length - 1, length}) {
    DataUrlFiles run;
    run.clipboard.kind = ClipboardKind::kBlock;
    run.clipboard.blockLimit = limit;
    run.clipboard.text = "before";
    int opened = 0;
    run.disk.beforeOpen = [&](const std::string&) { ++opened; };
    const DataUrlOutcome outcome = run.Copy({"dir/b.png", "a.css"});
    EXPECT_EQ(run.clipboard.startedLength, length);
    EXPECT_FALSE(run.disk.isOpen());
    if (limit == length) {
      EXPECT_TRUE(outcome.copied);
      continue;
    }
    // Two openings for two files mean that each was measured and neither was read again to be
    // encoded; a run that succeeds opens them four times.
    EXPECT_EQ(opened, 2);
    EXPECT_FALSE(outcome.copied);
    EXPECT_FALSE(outcome.fileFailed);
    EXPECT_EQ(run.clipboard.text, "before");
    const Notification shown = SummarizeDataUrls(outcome);
    EXPECT_EQ(shown.title, "Quillverantix failed: 2 data: URLs");
    EXPECT_EQ(shown.text,
              "There was not enough memory for the data: URL text\n"
              "The clipboard was not changed.");
  }
}

// Builds outcomes by hand, so the wording is tested without a disk or clipboard. The state is told
// by the combination of copied, fileFailed and the number of entries compared with the number of
// names.
TEST(DataUrlSummary, SaysWhatWasCopiedOrWhatFailed) {
  DataUrlOutcome one;
  one.names = {"logo.png"};
  one.entries = {{"image/png", 642, {}}};
  one.copied = true;
  Notification shown = SummarizeDataUrls(one);
  EXPECT_EQ(shown.title, "Quillverantix: logo.png");
  EXPECT_EQ(shown.text,
            "The clipboard holds its data: URL (image/png, 642 characters).");
  EXPECT_FALSE(shown.failure);

  DataUrlOutcome two = one;
  two.names.push_back("site.css");
  // A length of 1 checks the singular, "1 character".
  two.entries.push_back({"text/css", 1, {}});
  shown = SummarizeDataUrls(two);
  EXPECT_EQ(shown.title, "Quillverantix: 2 data: URLs copied");
  EXPECT_EQ(shown.text,
            "The clipboard holds 2 data: URLs, one a line, in this order:\n"
            "logo.png: image/png, 642 characters\n"
            "site.css: text/css, 1 character");

  DataUrlOutcome failed;
  // One entry for three names means that the second file failed, hence "file 2 of 3". Its name
  // holds a real line break, which has to appear in the title as a backslash and an n so that it
  // cannot split the line.
  failed.names = {"logo.png", "bad\nname", "c.css"};
  failed.entries = {{"image/png", 642, {}}};
  failed.fileFailed = true;
  failed.failure = "Can not open input file";
  shown = SummarizeDataUrls(failed);
  EXPECT_EQ(shown.title, "Quillverantix failed: bad\\nname");
  EXPECT_EQ(shown.text,
            "Can not open input file\n"
            "It is file 2 of 3; no data: URL was copied.\n"
            "The clipboard was not changed.");
  EXPECT_TRUE(shown.failure);

  // An outcome without names or entries is told as an empty selection, not as a failure of some
  // file.
  EXPECT_EQ(SummarizeDataUrls({}).text, "No file was selected.");
}

// Many files: as many whole entries as fit, then how many more; a long
// cause gives way to the clipboard's state.
TEST(DataUrlSummary, StaysWithinTheNotificationsLimits) {
  DataUrlOutcome many;
  many.copied = true;
  // Forty lines of more than 40 characters each are meant to be too many for the notification, so
  // that the list has to be cut.
  for (int i = 0; i < 40; ++i) {
    many.names.push_back("picture-" + std::to_string(i) + ".png");
    many.entries.push_back({"image/png", 1000, {}});
  }
  const Notification shown = SummarizeDataUrls(many);
  // The limit counts UTF-16 units, so the UTF-8 text is measured in those and not by its size in
  // bytes.
  EXPECT_LE(Utf16Length(shown.text), kNotificationTextLimit);
  EXPECT_NE(shown.text.find("picture-0.png: image/png, 1,000 characters\n"),
            std::string::npos);
  EXPECT_TRUE(shown.text.ends_with(" more")) << shown.text;

  DataUrlOutcome refused;
  refused.names = {"a.png"};
  refused.failure = "The data: URL text could not be copied into the clipboard";
  ClipboardFailure cause;
  // A cause with 300 characters in its helper's name alone is what has to be shortened. The
  // opening sentence and the closing line about the clipboard must both survive, so the cut falls
  // between them.
  cause.helpers.push_back({std::string(300, 'x'),
                           HelperFailure::Kind::kFailed,
                           {HelperEnd::Kind::kExited, 1, ""},
                           "",
                           0});
  refused.clipboardFailure = cause;
  const Notification told = SummarizeDataUrls(refused);
  EXPECT_EQ(told.title, "Quillverantix failed: a.png");
  EXPECT_LE(Utf16Length(told.text), kNotificationTextLimit);
  EXPECT_TRUE(told.text.starts_with(refused.failure + "\nQuillverantix: "));
  EXPECT_TRUE(told.text.ends_with("\nThe clipboard was not changed."));
}

// A URL's length is said with its digits grouped, from 1 KiB on in binary
// units too; past 1 MiB the notification says that it is large for a page,
// past 512 MiB that Chromium and Firefox refuse it.
TEST(DataUrlSummary, SaysTheLengthReadablyAndWhenAPageCannotUseIt) {
  const std::string large =
      "\nOver 1 MiB is large for a page: a file loads faster.";
  const std::string refused = "\nOver 512 MiB, Chromium and Firefox refuse it.";
  // The borders are tested on both sides: 1,048,576 gets no advice and one more does; 536,870,912
  // is only large and one more is refused. 10,189 / 1,024 is about 9.95, which rounds to 10.0 and
  // is then shown without a decimal, as "10 KiB". The last length does not fit in 32 bits, so it
  // also guards the width of the type.
  const struct {
    std::uint64_t length;
    std::string said;
    std::string advice;
  } cases[] = {
      {1, "1 character", ""},
      {642, "642 characters", ""},
      {1023, "1,023 characters", ""},
      {1024, "1,024 characters = 1.0 KiB", ""},
      {10189, "10,189 characters = 10 KiB", ""},
      {1048576, "1,048,576 characters = 1.0 MiB", ""},
      {1048577, "1,048,577 characters = 1.0 MiB", large},
      {1887437, "1,887,437 characters = 1.8 MiB", large},
      {536870912, "536,870,912 characters = 512 MiB", large},
      {536870913, "536,870,913 characters = 512 MiB", large + refused},
      {838860837, "838,860,837 characters = 800 MiB", large + refused},
      {4294967321, "4,294,967,321 characters = 4.0 GiB", large + refused},
  };
  for (const auto& c : cases) {
    DataUrlOutcome one;
    one.names = {"film.webm"};
    one.entries = {{"video/webm", c.length, {}}};
    one.copied = true;
    EXPECT_EQ(SummarizeDataUrls(one).text,
              "The clipboard holds its data: URL (video/webm, " + c.said +
                  ")." + c.advice);

    // With several files the advice stands once after the list, although it concerns just one of
    // them; the small a.css ahead of it must not hide it.
    DataUrlOutcome two = one;
    two.names.insert(two.names.begin(), "a.css");
    two.entries.insert(two.entries.begin(), {"text/css", 25, {}});
    EXPECT_EQ(SummarizeDataUrls(two).text,
              "The clipboard holds 2 data: URLs, one a line, in this order:\n"
              "a.css: text/css, 25 characters\n"
              "film.webm: video/webm, " +
                  c.said + c.advice);
  }

  // The advice shows whole, after as much of the list as fits.
  DataUrlOutcome many;
  many.copied = true;
  for (int i = 0; i < 40; ++i) {
    many.names.push_back("clip-" + std::to_string(i) + ".webm");
    // The one URL over the limits is the last of the forty. The list is cut before reaching it, so
    // the advice must be worked out from the whole outcome and not from the lines that are shown.
    many.entries.push_back({"video/webm", i == 39 ? 600000000u : 1000u, {}});
  }
  const Notification shown = SummarizeDataUrls(many);
  EXPECT_LE(Utf16Length(shown.text), kNotificationTextLimit);
  EXPECT_TRUE(shown.text.ends_with(" more" + large + refused)) << shown.text;
}

TEST(SendToCommand, OptionsBeforeDoubleDashFilesAfterIt) {
  using Action = SendToCommand::Action;
  // The arguments of one command line with what must be made of them. The refused text is the
  // option in the form in which it is shown, with control characters escaped.
  struct Case {
    std::vector<NativePath> arguments;
    Action action;
    std::vector<NativePath> files;
    std::string refused;
  };
  // Two dashes followed by more make an option, so "-", "-x" and "-data-url" are files. The first
  // "--" ends the options and is dropped; a later one is a file. Options must match whole, so
  // "--data-urls" is refused. Help wins over version even when it comes second, and help, version
  // and refusal leave the list of files empty. The escape character in a refused option is shown
  // as "\e", so it cannot act on a terminal.
  const Case cases[] = {
      {Files({"a", "b"}), Action::kConvert, Files({"a", "b"}), ""},
      {Files({"--data-url", "a", "b"}), Action::kDataUrls, Files({"a", "b"}),
       ""},
      {Files({"--data-url", "--", "--data-url"}), Action::kDataUrls,
       Files({"--data-url"}), ""},
      {Files({"--", "--data-url"}), Action::kConvert, Files({"--data-url"}),
       ""},
      {Files({"a", "--", "--help", "--"}), Action::kConvert,
       Files({"a", "--help", "--"}), ""},
      // Wherever it stands before "--", an option is one.
      {Files({"a", "--data-url"}), Action::kDataUrls, Files({"a"}), ""},
      {Files({"--data-url"}), Action::kDataUrls, {}, ""},
      {Files({"-", "-x", "-data-url"}), Action::kConvert,
       Files({"-", "-x", "-data-url"}), ""},
      {Files({"--help"}), Action::kHelp, {}, ""},
      {Files({"a", "--version", "b"}), Action::kVersion, {}, ""},
      {Files({"--version", "--help"}), Action::kHelp, {}, ""},
      // A typo refuses the whole line, help and version included.
      {Files({"--data-uri", "logo.png"}), Action::kRefused, {}, "--data-uri"},
      {Files({"--data-urls", "a"}), Action::kRefused, {}, "--data-urls"},
      {Files({"--help", "--verbose"}), Action::kRefused, {}, "--verbose"},
      {Files({"a", "--x\x1b[2J"}), Action::kRefused, {}, "--x\\e[2J"},
      {Files({"--"}), Action::kConvert, {}, ""},
      // "/?" asks for help only where no file can be named so.
      {Files({"/?"}),
       kSlashQuestionAsksForHelp ? Action::kHelp : Action::kConvert,
       kSlashQuestionAsksForHelp ? Files({}) : Files({"/?"}), ""},
      {Files({"--", "/?"}), Action::kConvert, Files({"/?"}), ""},
  };
  for (const Case& c : cases) {
    const SendToCommand command = ParseSendToCommand(c.arguments);
    // The first argument serves as the label, so a row must have at least one.
    EXPECT_EQ(command.action, c.action) << PathForShowing(c.arguments[0]);
    EXPECT_EQ(command.files, c.files) << PathForShowing(c.arguments[0]);
    EXPECT_EQ(command.refused, c.refused);
  }
}

TEST(SendToCommand, TextsNameTheCompanionAndItsVersion) {
  const std::string name = kCompanionName;
  EXPECT_TRUE(SendToHelpText().starts_with("Usage: " + name +
                                           " [--data-url] [--] FILE...\n"));
  EXPECT_TRUE(SendToHelpText().ends_with(
      "\nMore: " + std::string(kCompanionManual) + "\n"));
  // The version comes from the QUILL_TEST_VERSION macro, so a new version does not need a change
  // to this test.
  EXPECT_EQ(SendToVersionText(), name + " " + QUILL_TEST_VERSION + "\n");
  // Filled in by hand, so the wording of the refusal is tested apart from the parser that would
  // normally set these two fields.
  SendToCommand refused;
  refused.action = SendToCommand::Action::kRefused;
  refused.refused = "--data-uri";
  EXPECT_EQ(SendToRefusalText(refused),
            name + ": unknown option --data-uri (see " + name +
                " --help; after -- every argument is a file)\n");
}

}  // namespace
}  // namespace quill
