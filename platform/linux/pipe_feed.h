// Feeding a text into a helper's pipe: the helper reads at its own pace,
// and one that stops taking anything is found out.
#pragma once

#include <chrono>
#include <cstddef>

#include "platform/linux/child_process.h"

namespace quill::linux_sys {

// A helper that takes no part of the text, or does not finish, for this
// long is given up on. A slow helper that keeps reading is waited for.
constexpr auto kIdleLimit = std::chrono::seconds(5);

// The most an unprivileged process may ask a pipe to hold, by default.
constexpr int kPipeSize = 1 << 20;

// Makes the writing end `fd` non-blocking and its pipe as large as it may
// be: a larger pipe hands a long text over in fewer turns between us and
// the reader.
void PrepareToFeed(int fd);

// Writes all of `text` to `fd` (prepared as above); false when the reader
// goes away or takes nothing for kIdleLimit. The pipe holds a copy: the
// caller may reuse the text's memory at once.
bool WriteAll(int fd, const char* text, std::size_t length);

// Waits while `reader` empties the pipe `fd`, for as long as it keeps
// taking from it; false when it takes nothing for kIdleLimit or ends first.
bool AwaitDrained(int fd, const Child& reader);

}  // namespace quill::linux_sys
