#pragma once

#include <string>
#include <string_view>

namespace quill {

// The output file's path: the input path cut at its last "." (wherever it
// stands, a folder name included), then ".TXT".
std::string DeriveOutputPath(std::string_view inputPath);

}  // namespace quill
