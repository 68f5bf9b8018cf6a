/*
 * Gives a test its own folder on disk and closes Win32 handles by scope. Files go in and out as
 * raw bytes, and the folder's whole tree is deleted with the object, so handles on files inside
 * should be closed first.
 */
#pragma once

#include <windows.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>

namespace quill::testing {

// A fresh folder under the system's temporary folder, removed afterwards.
class TempFolder {
 public:
  TempFolder() {
    static std::atomic<unsigned> counter{0};
    // The process id separates concurrent runs, the counter folders within one: process 4120 gets
    // quill-4120-0, then quill-4120-1.
    path_ = std::filesystem::temp_directory_path() /
            ("quill-" + std::to_string(GetCurrentProcessId()) + "-" +
             std::to_string(counter++));
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() {
    // With an error code remove_all reports failure without throwing, which would terminate the
    // process from a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  std::string operator/(const std::string& name) const {
    return (path_ / name).string();
  }

  std::string Write(const std::string& name,
                    const std::string& contents) const {
    // The temporary stream closes when this statement ends, so the contents are written out before
    // the path is returned.
    std::ofstream(path_ / name, std::ios::binary) << contents;
    return *this / name;
  }

  std::string Read(const std::string& name) const {
    std::ifstream in(path_ / name, std::ios::binary);
    // A file that cannot be opened yields an empty string, just like an empty file.
    return {std::istreambuf_iterator<char>(in), {}};
  }

 private:
  std::filesystem::path path_;
};

// An open handle that is closed when it goes out of scope.
class ScopedHandle {
 public:
  explicit ScopedHandle(HANDLE handle) : handle_(handle) {}
  ~ScopedHandle() {
    if (IsValid()) CloseHandle(handle_);
  }
  ScopedHandle(const ScopedHandle&) = delete;
  ScopedHandle& operator=(const ScopedHandle&) = delete;
  HANDLE Get() const { return handle_; }
  bool IsValid() const {
    // Win32 calls differ in their failure value: CreateFile gives INVALID_HANDLE_VALUE,
    // CreateEvent null.
    return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr;
  }

 private:
  HANDLE handle_;
};

}  // namespace quill::testing
