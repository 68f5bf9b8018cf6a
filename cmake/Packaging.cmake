# Installation and packages. On Linux: the program on PATH, its man page and
# the file-manager entries with their wrapper (GNUInstallDirs), packed as a
# .deb. On Windows: the program and a read-me on the Send To shortcut, packed
# as a .zip. `cpack` in the build folder writes the package into packages/.
include(GNUInstallDirs)

# Folders made by the installation get the same mode whatever the umask, so
# two builds pack the same bytes.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE
    GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(quill_packaging ${CMAKE_CURRENT_SOURCE_DIR}/packaging)

if(WIN32)
  # The zip holds the program and its read-me side by side.
  install(TARGETS Quillverantix RUNTIME DESTINATION .)
  configure_file(${quill_packaging}/windows/README.txt.in
                 ${CMAKE_CURRENT_BINARY_DIR}/README.txt
                 @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/README.txt DESTINATION .)
else()
  install(TARGETS Quillverantix RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(PROGRAMS ${quill_packaging}/linux/quillverantix-sendto
          DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${quill_packaging}/Quillverantix.1
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${quill_packaging}/linux/thunar-sendto.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/Thunar/sendto
          RENAME quillverantix.desktop)
  # Executable: Dolphin only trusts a service menu outside the system's
  # folders (an installation into ~/.local, say) when it is.
  install(PROGRAMS ${quill_packaging}/linux/dolphin-servicemenu.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/kio/servicemenus
          RENAME quillverantix.desktop)
  # Nautilus and Nemo read scripts from the user's folder only; the user
  # links this one in.
  install(PROGRAMS ${quill_packaging}/linux/nautilus-script
          DESTINATION ${CMAKE_INSTALL_DATADIR}/quillverantix)
endif()

set(CPACK_PACKAGE_NAME quillverantix)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Quillverantix team")
set(CPACK_PACKAGE_CONTACT "The Quillverantix team <team@quillverantix.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "turn a file into Base64 text on the clipboard and in a .TXT file")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)
if(MINGW AND CMAKE_STRIP AND CMAKE_HOST_UNIX)
  # GNU strip stamps a time into each PE header it rewrites: SOURCE_DATE_EPOCH
  # when set, else the current time. With 0 the stripped program keeps the
  # empty stamp of its link.
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/strip-pe
       "#!/bin/sh\nSOURCE_DATE_EPOCH=0 exec '${CMAKE_STRIP}' \"$@\"\n")
  file(CHMOD ${CMAKE_CURRENT_BINARY_DIR}/strip-pe
       PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                   GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  set(CMAKE_STRIP ${CMAKE_CURRENT_BINARY_DIR}/strip-pe)
endif()
# One compressor thread: the compressed bytes then never depend on the
# machine.
set(CPACK_THREADS 1)
# File times in the packages: see CPackProjectConfig.cmake.in.
configure_file(${CMAKE_CURRENT_LIST_DIR}/CPackProjectConfig.cmake.in
               ${CMAKE_CURRENT_BINARY_DIR}/CPackProjectConfig.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_BINARY_DIR}/CPackProjectConfig.cmake)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(quill_windows_suffix win32)
  else()
    set(quill_windows_suffix win64)
  endif()
  set(CPACK_PACKAGE_FILE_NAME
      Quillverantix-${PROJECT_VERSION}-${quill_windows_suffix})
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # The clipboard goes through one of these helpers; the file-manager
  # entries report through notify-send.
  set(CPACK_DEBIAN_PACKAGE_SUGGESTS "xclip | xsel | wl-clipboard")
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libnotify-bin")
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
      "Quillverantix reads one file of any kind (a picture, a sound, any bytes),
encodes it as Base64 text (RFC 4648, no line breaks), puts the text on the
clipboard and writes it into a .TXT file beside the source, ready to be
pasted into a web page.
.
File-manager entries for Thunar (Send To), Dolphin and Nautilus or Nemo
run it on the selected files and show the outcome as a notification.")
endif()

include(CPack)
