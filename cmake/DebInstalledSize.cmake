# Run by cpack once it has written the .deb (CPACK_POST_BUILD_SCRIPTS).
# Rewrites the package with the Installed-Size that Debian's own tools
# count (dpkg-gencontrol), which is the same on any file system: each file
# and symbolic link its size in KiB, rounded up; each folder, the top one
# included, 1 KiB. The files themselves, their
# modes and times stay as cpack packed them.
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  if(NOT deb MATCHES "\\.deb$")
    continue()
  endif()
  set(tree "${deb}.tree")
  file(REMOVE_RECURSE "${tree}")
  # Unpacked with the modes as packed, whatever the caller's umask.
  execute_process(
    COMMAND sh -c "umask 022 && exec dpkg-deb --raw-extract \"$1\" \"$2\""
            sh "${deb}" "${tree}"
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "dpkg-deb could not unpack ${deb}")
  endif()

  file(GLOB_RECURSE entries LIST_DIRECTORIES true RELATIVE "${tree}"
       "${tree}/*")
  set(kib 1)
  foreach(entry IN LISTS entries)
    if(entry MATCHES "^DEBIAN(/|$)")
      continue()
    endif()
    if(IS_SYMLINK "${tree}/${entry}")
      file(READ_SYMLINK "${tree}/${entry}" target)
      string(LENGTH "${target}" bytes)
    elseif(IS_DIRECTORY "${tree}/${entry}")
      set(bytes 1024)
    else()
      file(SIZE "${tree}/${entry}" bytes)
    endif()
    math(EXPR kib "${kib} + (${bytes} + 1023) / 1024")
  endforeach()

  file(READ "${tree}/DEBIAN/control" control)
  string(REGEX REPLACE "Installed-Size: [0-9]+" "Installed-Size: ${kib}"
         control "${control}")
  file(WRITE "${tree}/DEBIAN/control" "${control}")
  # One compressor thread, so the bytes never depend on the machine; file
  # times no later than SOURCE_DATE_EPOCH (see CPackProjectConfig.cmake.in).
  execute_process(
    COMMAND dpkg-deb --root-owner-group -Zgzip -z9 --threads-max=1
            --build "${tree}" "${deb}"
    OUTPUT_QUIET
    RESULT_VARIABLE result)
  file(REMOVE_RECURSE "${tree}")
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "dpkg-deb could not repack ${deb}")
  endif()
endforeach()
