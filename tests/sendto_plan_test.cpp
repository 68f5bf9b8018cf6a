// Where and on what the Send To companion runs the program: in the file's
// own folder, on its bare name.
#include "app/sendto_plan.h"

#include <gtest/gtest.h>

#include "sendto_outputs.h"

namespace quill {
namespace {

using testing::Native;

TEST(SendToPlanTest, RunsEachFileInItsOwnFolderOnItsBareName) {
  const struct {
    const char* path;
    const char* folder;
    const char* argument;
  } cases[] = {
#ifdef _WIN32
      {"C:\\pics\\logo.png", "C:\\pics", "logo.png"},
      {"C:\\logo.png", "C:\\", "logo.png"},
      {"\\logo.png", "\\", "logo.png"},
      {"\\\\server\\share\\my.files\\README", "\\\\server\\share\\my.files",
       "README"},
      {"Z:/tmp/a.b/c.d", "Z:/tmp/a.b", "c.d"},
      {"logo.png", "", "logo.png"},
      {"C:logo.png", "C:", "logo.png"},
#else
      {"/home/u/my.files/README", "/home/u/my.files", "README"},
      {"/logo.png", "/", "logo.png"},
      // Folders taken as they are, never as "cd" would take them.
      {"-/photo.png", "-", "photo.png"},
      {"photos/photo.png", "photos", "photo.png"},
      {"-photo.png", "", "-photo.png"},
      {"a\\b.png", "", "a\\b.png"},
#endif
  };
  for (const auto& c : cases) {
    const RunPlan plan = PlanRun(Native(c.path));
    EXPECT_EQ(plan.folder, Native(c.folder)) << c.path;
    EXPECT_EQ(plan.argument, Native(c.argument)) << c.path;
    EXPECT_EQ(plan.name, Native(c.argument)) << c.path;
  }
}

#ifdef _WIN32
// A folder too long to be a current folder: the full path goes as the
// argument instead, its surrogates as they are.
TEST(SendToPlanTest, AFolderTooLongForACurrentFolderGivesTheFullPath) {
  const std::wstring folder = L"C:\\" + std::wstring(270, L'f');
  const std::wstring file = folder + L"\\a\xD800.png";
  const RunPlan plan = PlanRun(file);
  EXPECT_TRUE(plan.folder.empty());
  EXPECT_EQ(plan.argument, file);
  EXPECT_EQ(plan.name, L"a\xD800.png");
}
#endif

}  // namespace
}  // namespace quill
