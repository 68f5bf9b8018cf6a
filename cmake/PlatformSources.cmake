# Every platform's sources, in one place: a port to another system adds its
# lists here and its folder under platform/. Sets QUILL_PLATFORM and the
# lists the libraries in the top CMakeLists.txt and cmake/SendTo.cmake use:
#   QUILL_PLATFORM_CORE_SOURCES     heap, console output
#   QUILL_PLATFORM_SOURCES          files, clipboard, folders, keys, process
#   QUILL_PROGRAM_SOURCES           what only the program's main() needs
#   QUILL_SENDTO_PLATFORM_SOURCES   the companion's runner and paths
#   QUILL_NOTIFIER_SOURCES          the companion's notifications
#   QUILL_NOTIFIER_LIBRARIES        what they link beyond the platform's
#   QUILL_PLATFORM_TEST_SOURCES     the platform's own tests (tests/)

if(WIN32)
  set(QUILL_PLATFORM win32)
  set(QUILL_PLATFORM_CORE_SOURCES
      platform/win32/system_heap.cpp platform/win32/console_output.cpp)
  set(QUILL_PLATFORM_SOURCES
      platform/win32/file.cpp platform/win32/clipboard.cpp
      platform/win32/special_folder.cpp platform/win32/console_key.cpp
      platform/win32/process.cpp platform/win32/interruption.cpp
      platform/win32/own_name.cpp platform/win32/unix_mode.cpp
      platform/win32/output_file.cpp platform/win32/carry_over.cpp
      platform/win32/full_path.cpp platform/win32/command_line.cpp)
  set(QUILL_PROGRAM_SOURCES platform/win32/no_wildcards.cpp)
  set(QUILL_SENDTO_PLATFORM_SOURCES
      platform/win32/program_runner.cpp platform/win32/native_path.cpp
      platform/win32/arguments.cpp platform/win32/utf16.cpp)
  set(QUILL_NOTIFIER_SOURCES platform/win32/notifier.cpp)
  set(QUILL_NOTIFIER_LIBRARIES)
  set(QUILL_PLATFORM_TEST_SOURCES win32/file_test.cpp win32/clipboard_test.cpp
      win32/command_line_test.cpp)
elseif(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  set(QUILL_PLATFORM linux)
  set(QUILL_PLATFORM_CORE_SOURCES
      platform/linux/system_heap.cpp platform/linux/console_output.cpp)
  set(QUILL_PLATFORM_SOURCES
      platform/linux/file.cpp platform/linux/clipboard.cpp
      platform/linux/clipboard_helpers.cpp platform/linux/helper_process.cpp
      platform/linux/program_path.cpp
      platform/linux/pipe_feed.cpp platform/linux/child_process.cpp
      platform/linux/spawn.cpp
      platform/linux/special_folder.cpp platform/linux/console_key.cpp
      platform/linux/process.cpp platform/linux/interruption.cpp
      platform/linux/output_file.cpp platform/linux/carry_over.cpp
      platform/linux/open_regular.cpp platform/linux/placement.cpp)
  set(QUILL_PROGRAM_SOURCES)
  set(QUILL_SENDTO_PLATFORM_SOURCES
      platform/linux/program_runner.cpp platform/linux/native_path.cpp)
  set(QUILL_NOTIFIER_SOURCES platform/linux/notifier.cpp
      platform/linux/notification_service.cpp platform/linux/session_bus.cpp)
  # The notifier reaches the session bus through sd-bus, in libsystemd:
  # linked into the companion and the tests alone, and dynamically (Debian
  # ships no static libsystemd); the program itself stays static.
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(QUILL_LIBSYSTEMD REQUIRED IMPORTED_TARGET libsystemd)
  set(QUILL_NOTIFIER_LIBRARIES PkgConfig::QUILL_LIBSYSTEMD)
  set(QUILL_PLATFORM_TEST_SOURCES
      linux/file_test.cpp linux/clipboard_test.cpp linux/child_process_test.cpp
      linux/notifier_test.cpp ../platform/linux/notifier.cpp
      ../platform/linux/notification_service.cpp
      ../platform/linux/session_bus.cpp)
else()
  message(FATAL_ERROR
          "No platform layer for ${CMAKE_SYSTEM_NAME}: platform/ has one for "
          "Windows (win32/) and one for Linux (linux/), which uses Linux's own "
          "interfaces (O_TMPFILE, O_PATH, /proc/self/fd).")
endif()

# What every platform shares: the rule of which file an output replaces,
# the rule of when an input changed while it was read, their tests, and the
# tests of the file object's contract.
list(APPEND QUILL_PLATFORM_SOURCES platform/replacement.cpp
     platform/file_version.cpp)
list(APPEND QUILL_PLATFORM_TEST_SOURCES replacement_test.cpp
     file_version_test.cpp file_contract_test.cpp)

# Full paths, so that any folder's CMakeLists.txt can use the lists.
foreach(list PLATFORM_CORE PROGRAM SENDTO_PLATFORM NOTIFIER)
  list(TRANSFORM QUILL_${list}_SOURCES PREPEND "${PROJECT_SOURCE_DIR}/")
endforeach()
list(TRANSFORM QUILL_PLATFORM_SOURCES PREPEND "${PROJECT_SOURCE_DIR}/")
