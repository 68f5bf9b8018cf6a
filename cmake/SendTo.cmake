# The Send To companion, one program for both platforms: on Windows
# QuillverantixSendTo.exe (in the Send To menu), on Linux
# quillverantix-sendto (run by the file managers' entries). It runs the
# program on each file handed over and shows the outcome as a notification.
# Its logic is portable; the system's side stands behind the program runner
# and the notifier.
# The system side, apart from the notification so that a test build can swap
# that for one that records what would be shown.
add_library(quill_sendto_platform STATIC ${QUILL_SENDTO_PLATFORM_SOURCES})
target_include_directories(quill_sendto_platform PUBLIC
                           ${CMAKE_CURRENT_SOURCE_DIR})
# Only what it uses of the platform's services is linked in: on Linux the
# one place that starts other programs.
target_link_libraries(quill_sendto_platform PUBLIC quill_platform)

# Its time limits are linked into each build of it (app/sendto_limits.cpp),
# so that a test build can have shorter ones.
# Its logic, portable: the run loop, each run's plan and watch, the reading
# of the program's output and the notifications' texts.
add_library(quill_sendto STATIC app/sendto.cpp app/sendto_plan.cpp
                                app/sendto_watchdog.cpp app/sendto_output.cpp
                                app/sendto_folders.cpp
                                app/sendto_report.cpp app/sendto_summary.cpp
                                app/sendto_cut.cpp app/sendto_texts.cpp
                                app/sendto_terminal.cpp)
# The reasons of a file's failure are the program's own (app/file_failure_text.h).
target_link_libraries(quill_sendto PUBLIC quill_names quill_app
                                          quill_sendto_platform)

# Its --data-url mode, which reads the files and fills the clipboard
# itself: the command line, the media types, the URLs and their
# notification.
add_library(quill_data_url STATIC app/sendto_command.cpp app/media_type.cpp
                                  app/data_url.cpp app/data_url_form.cpp
                                  app/data_url_summary.cpp)
target_link_libraries(quill_data_url PUBLIC quill_sendto quill_app
                                            quill_platform)
# The companion's --version: the project's version, from this one place.
set_source_files_properties(app/sendto_command.cpp PROPERTIES
  COMPILE_DEFINITIONS QUILL_VERSION="${PROJECT_VERSION}")

if(WIN32)
  target_link_libraries(quill_sendto_platform PUBLIC shell32)
  add_executable(QuillverantixSendTo WIN32 app/sendto_main.cpp
                                           app/sendto_limits.cpp
                                           ${QUILL_NOTIFIER_SOURCES}
                                           res/sendto_version.rc
                                           res/sendto_manifest.rc)
  # windres reads the manifest itself; CMake does not see that it does.
  set_source_files_properties(res/sendto_manifest.rc PROPERTIES OBJECT_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/res/QuillverantixSendTo.manifest)
  target_link_libraries(QuillverantixSendTo PRIVATE quill_data_url
                                                    user32)
  # wWinMain: the command line arrives as UTF-16.
  target_link_options(QuillverantixSendTo PRIVATE -municode)
  install(TARGETS QuillverantixSendTo RUNTIME DESTINATION .)
  include(${CMAKE_CURRENT_LIST_DIR}/WindowsInstaller.cmake)
else()
  add_executable(quillverantix-sendto app/sendto_main.cpp app/sendto_limits.cpp
                                      ${QUILL_NOTIFIER_SOURCES})
  # Built beside the program, which it runs from its own folder. Linked
  # dynamically: libsystemd, which its notifier needs, comes as a shared
  # library only.
  target_link_libraries(quillverantix-sendto PRIVATE quill_data_url
                                                     ${QUILL_NOTIFIER_LIBRARIES})
endif()
