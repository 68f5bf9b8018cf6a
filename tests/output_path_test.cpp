/*
 * Checks that DeriveOutputPath replaces everything from the last dot on with .TXT, and appends
 * .TXT where there is no dot.
 */
#include "app/output_path.h"

#include <gtest/gtest.h>

namespace {

TEST(OutputPathTest, CutsAtLastDotAnywhereThenAppendsTxt) {
  // A dot in a folder name counts too: the last dot of C:\my.files\README follows "my", which
  // gives C:\my.TXT.
  const std::pair<const char*, const char*> cases[] = {
      {"C:\\Music\\song.mp3", "C:\\Music\\song.TXT"},
      {"C:\\Backup\\data.tar.gz", "C:\\Backup\\data.tar.TXT"},
      {"C:\\Docs\\README", "C:\\Docs\\README.TXT"},
      {"C:\\my.files\\README", "C:\\my.TXT"},
      {"name.", "name.TXT"},
      {".\\README", ".TXT"},
      {"C:\\Docs\\notes.txt", "C:\\Docs\\notes.TXT"},
      {"", ".TXT"},
      {"/home/ann/pics/cat.jpeg", "/home/ann/pics/cat.TXT"},
  };
  for (auto [input, output] : cases)
    EXPECT_EQ(quill::DeriveOutputPath(input), output) << input;
}

TEST(OutputPathTest, LongPathsAreCarriedWhole) {
  // Longer than Linux's PATH_MAX of 4096, so a buffer of that size would not do.
  const std::string folder(5000, 'f');
  EXPECT_EQ(quill::DeriveOutputPath(folder + "/x.bin"), folder + "/x.TXT");
}

}  // namespace
