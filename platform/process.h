// What the process gets from the system when it starts, and what it sets up
// before the run.
#pragma once

namespace quill {

struct ProgramArgument {
  const char* text = nullptr;  // null when there is no argument at all
  // False when `text` is only a look-alike of what was typed: on Windows,
  // characters outside the 8-bit code page are handed over as the nearest
  // plain ones (or "?"), which may name another file.
  bool exact = true;
};

// The first argument after the program name in `argv`.
ProgramArgument GetFirstArgument(int argc, char** argv);

// Makes the process robust for a run: console output that a reader closes
// or that cannot take more never stops a conversion, a closed standard
// descriptor is never taken by a file of the run, and a file-size limit
// makes a write fail rather than end the process.
void PrepareProcess();

}  // namespace quill
