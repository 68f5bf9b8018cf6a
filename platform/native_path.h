// Paths in the system's own form, as the Send To companion receives them
// and hands them on: never converted on the way, only for showing.
#pragma once

#include <string>
#include <vector>

namespace quill {

// Bytes on POSIX; UTF-16 code units on Windows, which may hold unpaired
// surrogates that no other encoding keeps.
#ifdef _WIN32
using NativePath = std::wstring;
#else
using NativePath = std::string;
#endif

// `path` as UTF-8 for showing it. What UTF-8 cannot hold (a byte that is
// not UTF-8, an unpaired surrogate) is kept as bytes that are not valid
// UTF-8, which VisibleName() escapes: never replaced by another character.
std::string PathForShowing(const NativePath& path);

// `name` in `folder`, for showing, joined with the system's separator.
std::string JoinForShowing(const std::string& folder, const std::string& name);

}  // namespace quill
