// Forced into GoogleTest's own sources where they are built for a static
// Linux program (see tests/CMakeLists.txt): GoogleTest decides here, once,
// that test results can be streamed to a server; undoing that leaves the
// feature, and its network name lookup, out of the build.
#include "gtest/internal/gtest-port.h"
#undef GTEST_CAN_STREAM_RESULTS_
