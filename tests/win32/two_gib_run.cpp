// Linked into a build of the program (Quillverantix-2gib) whose process
// has only the 2 GiB of address space of a 32-bit process on 32-bit
// Windows: the space above is reserved before main() runs.
#include "two_gib_space.h"

namespace {

const auto kReservedBeforeMain = quill::testing::ReserveAboveTwoGib();

}  // namespace
