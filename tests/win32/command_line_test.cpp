// The quoting of the companion's and the test drivers' command lines,
// against the system's own splitter (CommandLineToArgvW), whose rule the
// C run time that the program starts with follows as well.
#include "platform/win32/command_line.h"

#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <string>
#include <vector>

namespace quill::win32 {
namespace {

// The arguments the system finds in `line`, the program's name first.
std::vector<std::wstring> Split(const std::wstring& line) {
  int count = 0;
  LPWSTR* split = CommandLineToArgvW(line.c_str(), &count);
  if (split == nullptr) return {};
  std::vector<std::wstring> arguments(split, split + count);
  LocalFree(split);
  return arguments;
}

// Each with what makes quoting hard: backslashes before a quote, before
// the closing quote or before anything else, blanks and tabs, quotes.
const std::wstring kArguments[] = {
    L"plain",
    L"",
    L"two words",
    L" blanks around ",
    L"tab\there",
    L"C:\\pics\\logo.png",
    L"\\\\server\\share\\a b.png",
    L"folder\\",
    L"folder with blanks\\\\",
    L"\"",
    L"\"\"",
    L"say \"hi\"",
    L"\\\"",
    L"\\\\\"quoted\\\\\"",
    L"a\\\\\\b",
    L"*?[1].png",
    L"caf\x00E9 \xD83D\xDE00 \xD800",
};

bool IsAscii(const std::wstring& text) {
  for (const wchar_t c : text)
    if (c >= 0x80) return false;
  return true;
}

TEST(Win32CommandLineTest, EachArgumentComesBackAsItWas) {
  for (const std::wstring& argument : kArguments) {
    const std::wstring quoted = QuoteArgument(argument);
    EXPECT_EQ(Split(L"program.exe " + quoted),
              (std::vector<std::wstring>{L"program.exe", argument}))
        << quoted;
  }
}

TEST(Win32CommandLineTest, ArgumentsInOneLineComeBackInOrder) {
  // The program's path first, in quotes for its blanks, as the companion
  // and the test drivers write it.
  const std::wstring program = L"C:\\Program Files\\Q\\Quillverantix.exe";
  std::vector<std::wstring> expected{program};
  std::wstring line = QuoteArgument(program);
  for (const std::wstring& argument : kArguments) {
    line += L" " + QuoteArgument(argument);
    expected.push_back(argument);
  }
  EXPECT_EQ(Split(line), expected) << line;
}

// The 8-bit form follows the same rule: every argument it can hold, here
// in ASCII, comes back as it was.
TEST(Win32CommandLineTest, EightBitArgumentsComeBackAsTheyWere) {
  for (const std::wstring& argument : kArguments) {
    if (!IsAscii(argument)) continue;
    const std::string quoted =
        QuoteArgument(std::string(argument.begin(), argument.end()));
    EXPECT_EQ(
        Split(L"program.exe " + std::wstring(quoted.begin(), quoted.end())),
        (std::vector<std::wstring>{L"program.exe", argument}))
        << quoted;
  }
}

}  // namespace
}  // namespace quill::win32
