// Where and on what the Send To companion runs the program for one file.
#pragma once

#include "platform/native_path.h"
#include "platform/program_runner.h"

namespace quill {

// The file's own folder and its bare name, so that the .TXT lands beside
// the file. The folder is taken as the path has it ("-" is a folder, never
// an option); a root keeps its separator, and a drive-relative "C:name"
// runs in "C:". A file without a folder runs in ours. Where the folder
// cannot be a current folder (Windows: longer than MAX_PATH), the folder
// is left empty and the argument is the file's full path.
RunPlan PlanRun(const NativePath& file);

}  // namespace quill
