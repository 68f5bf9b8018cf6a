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

// The system's path syntax: the separator it writes, those it reads,
// whether a path may start with a drive ("C:", which alone names that
// drive's current folder), and whether names that differ in the case of
// their ASCII letters name one file.
#ifdef _WIN32
inline constexpr wchar_t kPathSeparator = L'\\';
inline constexpr const wchar_t* kPathSeparators = L"\\/";
inline constexpr bool kPathsHaveDrives = true;
// "/?" asks a program for help; no file can be named so ('?' is not
// allowed in a name).
inline constexpr bool kSlashQuestionAsksForHelp = true;
inline constexpr bool kNamesIgnoreCase = true;
#else
inline constexpr char kPathSeparator = '/';
inline constexpr const char* kPathSeparators = "/";
inline constexpr bool kPathsHaveDrives = false;
// "/?" is a path like any other.
inline constexpr bool kSlashQuestionAsksForHelp = false;
inline constexpr bool kNamesIgnoreCase = false;
#endif

// Whether `folder` can be a process's current folder: on Windows only when
// its full path, with a trailing backslash, fits in MAX_PATH characters;
// on POSIX always.
bool CanBeCurrentFolder(const NativePath& folder);

// Whether `path` names a folder (through links), as the system opens the
// name: on Windows the exact name ("photo." beside a folder "photo" is a
// file). Neither the program nor the data: URL mode reads a folder.
bool NamesFolder(const NativePath& path);

// `path` made full, from the current folder, as the system resolves it;
// itself when it cannot be.
NativePath FullPath(const NativePath& path);

// `path` as UTF-8 for showing it. What UTF-8 cannot hold (a byte that is
// not UTF-8, an unpaired surrogate) is kept as bytes that are not valid
// UTF-8, which VisibleName() escapes: never replaced by another character.
std::string PathForShowing(const NativePath& path);

// `name` in `folder`, for showing, joined with the system's separator.
std::string JoinForShowing(const std::string& folder, const std::string& name);

}  // namespace quill
