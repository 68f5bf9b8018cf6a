# The Send To companion (Windows): QuillverantixSendTo.exe runs the program
# on each file that Send To hands over and shows the outcome as a
# notification. Its logic is portable, so the native tests cover it too.
add_library(quill_sendto STATIC app/sendto.cpp)
target_include_directories(quill_sendto PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})

if(WIN32)
  # The system side, apart from the notification so that a test build can
  # swap that for one that records what would be shown.
  add_library(quill_sendto_platform STATIC platform/win32/program_runner.cpp
                                           platform/win32/arguments.cpp
                                           platform/win32/utf16.cpp)
  target_link_libraries(quill_sendto_platform PUBLIC quill_sendto shell32)

  add_executable(QuillverantixSendTo WIN32 app/sendto_main.cpp
                                           platform/win32/notifier.cpp
                                           res/sendto_version.rc)
  target_link_libraries(QuillverantixSendTo PRIVATE quill_sendto_platform
                                                    user32)
  # wWinMain: the command line arrives as UTF-16.
  target_link_options(QuillverantixSendTo PRIVATE -municode)
  install(TARGETS QuillverantixSendTo RUNTIME DESTINATION .)
  include(${CMAKE_CURRENT_LIST_DIR}/WindowsInstaller.cmake)
endif()
