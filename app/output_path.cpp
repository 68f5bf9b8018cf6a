/*
 * Builds the output path from the text alone; without a dot, rfind's npos keeps the whole input
 * path.
 */
#include "app/output_path.h"

namespace quill {

std::string DeriveOutputPath(std::string_view inputPath) {
  std::string outputPath(inputPath.substr(0, inputPath.rfind('.')));
  outputPath += ".TXT";
  return outputPath;
}

}  // namespace quill
