#pragma once

#include <string>
#include <string_view>

namespace quill {

// `name` as it can be shown to a person without being taken for anything
// else: every control character (C0, DEL, C1, whether UTF-8 or a lone byte)
// and every byte that is not part of valid UTF-8 is written as a C-style
// escape ("\n", "\t", "\e", "\302\233"), so that a name can neither drive
// a terminal nor pass for another line of text. Printable text, non-ASCII
// letters and backslashes (Windows paths) included, stays as it is.
std::string VisibleName(std::string_view name);

// `name` as it is printed now: VisibleName() where the output shows names
// escaped (a terminal), the name's bytes as they are elsewhere.
std::string ShownName(std::string_view name);

}  // namespace quill
