// Starting a SpawnPlan's program: the one place on Linux that makes a new
// program run. Child::Start() (child_process.h) is its caller.
#pragma once

#include <sys/types.h>

#include "platform/linux/child_process.h"

namespace quill::linux_sys {

// Starts `plan`'s program (found on PATH first where the plan says so) with
// its streams, folder, group and signals, and with SIGTERM as its
// parent-death signal where it ends with us. Sets `pid`; returns the error
// number that kept it from becoming the program, or 0. No shell is
// involved, and the program is never started half set up.
int Spawn(const SpawnPlan& plan, pid_t& pid);

}  // namespace quill::linux_sys
