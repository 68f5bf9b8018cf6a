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

// Folders that the system would not enter as they are named: one whose name
// ends in "." or a blank (it would enter "photos" for "photos."), and one
// in verbatim or device form (a current folder cannot be). The program gets
// the exact full path, and its .TXT is shown from it.
TEST(SendToPlanTest, AFolderNotEnteredExactlyGivesTheExactFullPath) {
  const struct {
    const wchar_t* path;
    const wchar_t* argument;
    const wchar_t* name;
  } cases[] = {
      {L"Z:\\tmp\\photos.\\a.png", L"Z:\\tmp\\photos.\\a.png", L"a.png"},
      {L"Z:\\tmp\\photos \\a.png", L"Z:\\tmp\\photos \\a.png", L"a.png"},
      {L"Z:\\tmp\\x\\..\\photos.\\.\\a.png", L"Z:\\tmp\\photos.\\a.png",
       L"a.png"},
      {L"\\\\?\\Z:\\r.png", L"\\\\?\\Z:\\r.png", L"r.png"},
      {L"\\\\.\\Z:\\r.png", L"\\\\.\\Z:\\r.png", L"r.png"},
      {L"\\\\?\\Z:\\sub\\..\\r.png", L"\\\\?\\Z:\\sub\\..\\r.png", L"r.png"},
  };
  for (const auto& c : cases) {
    const RunPlan plan = PlanRun(c.path);
    EXPECT_TRUE(plan.folder.empty()) << PathForShowing(c.path);
    EXPECT_EQ(plan.argument, c.argument) << PathForShowing(c.path);
    EXPECT_EQ(plan.name, c.name) << PathForShowing(c.path);
  }
  // A file's own name that ends in "." or a blank is its bare name.
  const RunPlan bare = PlanRun(L"Z:\\tmp\\pic.png ");
  EXPECT_EQ(bare.folder, L"Z:\\tmp");
  EXPECT_EQ(bare.argument, L"pic.png ");
}

// "C:name" is in drive C's current folder, which "C:\name" is not.
TEST(SendToPlanTest, ADriveRelativeNamesTextFileIsShownDriveRelative) {
  EXPECT_EQ(JoinForShowing("Z:", "a.TXT"), "Z:a.TXT");
  EXPECT_EQ(JoinForShowing("Z:\\", "a.TXT"), "Z:\\a.TXT");
  EXPECT_EQ(JoinForShowing("Z:\\tmp", "a.TXT"), "Z:\\tmp\\a.TXT");
}
#endif

}  // namespace
}  // namespace quill
