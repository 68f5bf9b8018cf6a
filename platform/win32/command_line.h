// Command lines for the programs a process starts. Windows hands a program
// one line; its C run time and CommandLineToArgvW split it into arguments
// by one rule: blanks and tabs separate arguments outside quotes, a quote
// starts or ends a quoted part, 2n backslashes before a quote give n and
// the quote keeps its meaning, 2n+1 give n and a literal quote, and
// backslashes before anything else are taken as they are.
#pragma once

#include <string>
#include <string_view>

namespace quill::win32 {

// `argument` quoted for a command line, so that the rule above gives it
// back unchanged, empty or not: always in quotes, with backslashes doubled
// only where a quote follows them (the closing one included). The line's
// first word, the program's own name, is split by a simpler rule (it ends
// at the next quote); a program's path, which holds no quote and does not
// end in a backslash, comes back from either.
std::wstring QuoteArgument(std::wstring_view argument);
// The same for an argument in the 8-bit code page, for CreateProcessA.
std::string QuoteArgument(std::string_view argument);

}  // namespace quill::win32
