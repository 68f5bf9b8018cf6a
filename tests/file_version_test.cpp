// The rule of when an input changed while it was read
// (platform/file_version.h): any of its facts differing.
#include "platform/file_version.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using quill::FileVersion;

// `change` alters a single fact of the version it is given; `name` labels the case if it fails.
struct ChangeCase {
  const char* name;
  std::function<void(FileVersion&)> change;
};

TEST(FileVersionTest, AnyFactThatDiffersIsAChange) {
  const FileVersion opened{{7, 42}, 1000, 111, 222};
  // Without this check, a rule that reports a change for any input would pass every case below.
  EXPECT_FALSE(quill::ChangedBetween(opened, opened));
  for (const ChangeCase& c : {
           ChangeCase{"another volume",
                      [](FileVersion& v) { ++v.identity.volume; }},
           ChangeCase{"another file",
                      [](FileVersion& v) { ++v.identity.index; }},
           ChangeCase{"resized", [](FileVersion& v) { v.size = 999; }},
           ChangeCase{"written", [](FileVersion& v) { ++v.modified; }},
           ChangeCase{"written, its time put back",
                      [](FileVersion& v) { ++v.changed; }},
       }) {
    // A fresh copy per case keeps earlier changes from adding up, which would hide a fact that the
    // comparison ignores.
    FileVersion later = opened;
    c.change(later);
    EXPECT_TRUE(quill::ChangedBetween(opened, later)) << c.name;
  }
}

}  // namespace
