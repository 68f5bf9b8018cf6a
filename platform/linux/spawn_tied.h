// Starting a program that ends with this process: one whose parent-death
// signal is set, which posix_spawn() cannot do.
#pragma once

#include <sys/types.h>

#include "platform/linux/child_process.h"

namespace quill::linux_sys {

// Starts `plan`'s program as Spawn() does, with SIGTERM as its parent-death
// signal: when this process ends, however (SIGKILL too), the program gets
// SIGTERM and can take back what it has half done. Its error number, or 0.
int SpawnTied(const SpawnPlan& plan, pid_t& pid);

}  // namespace quill::linux_sys
