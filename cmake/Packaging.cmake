# Installation and packages. On Linux: the program and its Send To companion
# on PATH, their man pages and the file-manager entries (GNUInstallDirs),
# packed as a .deb. On Windows: the program and a read-me on the Send To shortcut, packed
# as a .zip. `cpack` in the build folder writes the package into packages/.
include(GNUInstallDirs)

# Folders made by the installation get the same mode whatever the umask, so
# two builds pack the same bytes.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE
    GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(quill_packaging ${CMAKE_CURRENT_SOURCE_DIR}/packaging)

if(WIN32)
  # The zip holds the program, its read-me and the licence side by side.
  install(TARGETS Quillverantix RUNTIME DESTINATION .)
  configure_file(${quill_packaging}/windows/README.txt.in
                 ${CMAKE_CURRENT_BINARY_DIR}/README.txt
                 @ONLY NEWLINE_STYLE CRLF)
  configure_file(${CMAKE_CURRENT_SOURCE_DIR}/LICENSE
                 ${CMAKE_CURRENT_BINARY_DIR}/LICENSE.txt
                 @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/README.txt
                ${CMAKE_CURRENT_BINARY_DIR}/LICENSE.txt
          DESTINATION .)
else()
  # The Send To companion beside the program, which it runs from there.
  install(TARGETS Quillverantix quillverantix-sendto
          RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # Linux commands are typed in lower case: quillverantix is a link to the
  # program, and its man page one to the program's (links relative to
  # their own folder, so that they hold wherever the tree is installed).
  set(quill_links ${CMAKE_CURRENT_BINARY_DIR}/links)
  file(MAKE_DIRECTORY ${quill_links})
  file(CREATE_LINK Quillverantix ${quill_links}/quillverantix SYMBOLIC)
  file(CREATE_LINK Quillverantix.1.gz ${quill_links}/quillverantix.1.gz
       SYMBOLIC)
  install(FILES ${quill_links}/quillverantix
          DESTINATION ${CMAKE_INSTALL_BINDIR})

  # Manual pages and the change log go out compressed, as man and Debian's
  # tools expect them; -n leaves the name and time out of the gzip header.
  set(quill_compressed)
  foreach(source Quillverantix.1 quillverantix-sendto.1 linux/changelog)
    get_filename_component(name ${source} NAME)
    set(compressed ${CMAKE_CURRENT_BINARY_DIR}/compressed/${name}.gz)
    add_custom_command(
      OUTPUT ${compressed}
      COMMAND ${CMAKE_COMMAND} -E make_directory
              ${CMAKE_CURRENT_BINARY_DIR}/compressed
      COMMAND gzip -9 -n -c ${quill_packaging}/${source} > ${compressed}
      DEPENDS ${quill_packaging}/${source}
      VERBATIM)
    list(APPEND quill_compressed ${compressed})
  endforeach()
  add_custom_target(quill_compressed_docs ALL DEPENDS ${quill_compressed})
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/compressed/Quillverantix.1.gz
                ${CMAKE_CURRENT_BINARY_DIR}/compressed/quillverantix-sendto.1.gz
                ${quill_links}/quillverantix.1.gz
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

  # The licence in Debian's machine-readable form, made from LICENSE: its
  # permission text as the Expat licence (the name Debian gives to this
  # MIT text), one space in front of each line and "." for an empty one.
  file(READ ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE quill_license)
  string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" _ "${quill_license}")
  set(quill_copyright_holder "${CMAKE_MATCH_1}")
  string(REGEX REPLACE "^.*Copyright \\(c\\) [^\n]*\n\n" ""
         quill_license_text "${quill_license}")
  string(STRIP "${quill_license_text}" quill_license_text)
  string(REPLACE "\n\n" "\n.\n" quill_license_text "${quill_license_text}")
  string(REPLACE "\n" "\n " quill_license_text "${quill_license_text}")
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: ${PROJECT_NAME}
Upstream-Contact: The Quillverantix team <team@quillverantix.invalid>

Files: *
Copyright: ${quill_copyright_holder}
License: Expat
 ${quill_license_text}
")
  set(quill_docdir ${CMAKE_INSTALL_DATADIR}/doc/quillverantix)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/copyright
                ${CMAKE_CURRENT_BINARY_DIR}/compressed/changelog.gz
          DESTINATION ${quill_docdir})

  install(FILES ${quill_packaging}/linux/thunar-sendto.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/Thunar/sendto
          RENAME quillverantix.desktop)
  install(FILES ${quill_packaging}/linux/thunar-sendto-data-url.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/Thunar/sendto
          RENAME quillverantix-data-url.desktop)
  # Dolphin trusts a service menu outside the system's folders (an
  # installation into ~/.local, say) only when it is executable. Below a
  # distribution's /usr it is trusted anyway, and a data file there is not
  # executable.
  if(QUILL_SYSTEM_PACKAGE)
    set(quill_service_menu_kind FILES)
  else()
    set(quill_service_menu_kind PROGRAMS)
  endif()
  install(${quill_service_menu_kind}
          ${quill_packaging}/linux/dolphin-servicemenu.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/kio/servicemenus
          RENAME quillverantix.desktop)
  install(${quill_service_menu_kind}
          ${quill_packaging}/linux/dolphin-servicemenu-data-url.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/kio/servicemenus
          RENAME quillverantix-data-url.desktop)
  # Nemo reads actions from every data folder, and offers these for
  # files only.
  install(FILES ${quill_packaging}/linux/nemo.nemo_action
          DESTINATION ${CMAKE_INSTALL_DATADIR}/nemo/actions
          RENAME quillverantix.nemo_action)
  install(FILES ${quill_packaging}/linux/nemo-data-url.nemo_action
          DESTINATION ${CMAKE_INSTALL_DATADIR}/nemo/actions
          RENAME quillverantix-data-url.nemo_action)
  # Nautilus reads scripts from the user's folder only; the user links these
  # in.
  install(PROGRAMS ${quill_packaging}/linux/nautilus-script
                   ${quill_packaging}/linux/nautilus-script-data-url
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
if(CMAKE_STRIP AND NOT MINGW AND CMAKE_HOST_UNIX)
  # Stripped also of the compilers' version notes (.comment), which the
  # program does not need (cmake --install --strip and cpack).
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/strip-elf
       "#!/bin/sh\nexec '${CMAKE_STRIP}' --remove-section=.comment \"$@\"\n")
  file(CHMOD ${CMAKE_CURRENT_BINARY_DIR}/strip-elf
       PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                   GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  set(CMAKE_STRIP ${CMAKE_CURRENT_BINARY_DIR}/strip-elf)
endif()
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
  set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/ZipInNameOrder.cmake)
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
  # The clipboard goes through one of these helpers (without one, a desktop
  # gets nothing); where the desktop shows no notification, the companion
  # shows its outcome through xmessage.
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
      "wl-clipboard | xclip | xsel, x11-utils")
  # CPack counts a folder's size as its file system reports it (4 KiB on
  # ext4, a few bytes on tmpfs), so its Installed-Size would depend on where
  # the package was built; this script sets Debian's own count instead.
  set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/DebInstalledSize.cmake)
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
