# Run by cpack once it has written the zip (CPACK_POST_BUILD_SCRIPTS).
# cpack adds the files in the order the file system lists them, which
# differs between file systems (ext4 and tmpfs, say); this rewrites the zip
# with its files in name order. Modes and times stay as cpack packed them.
foreach(zip IN LISTS CPACK_PACKAGE_FILES)
  if(NOT zip MATCHES "\\.zip$")
    continue()
  endif()
  set(tree "${zip}.tree")
  file(REMOVE_RECURSE "${tree}")
  file(MAKE_DIRECTORY "${tree}")
  # Unpacked with the modes as packed, whatever the caller's umask.
  execute_process(
    COMMAND sh -c "umask 022 && exec \"$1\" -E tar xf \"$2\""
            sh "${CMAKE_COMMAND}" "${zip}"
    WORKING_DIRECTORY "${tree}"
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "could not unpack ${zip}")
  endif()
  file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${tree}"
       "${tree}/*")
  list(SORT files)
  file(REMOVE "${zip}")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E tar cf "${zip}" --format=zip -- ${files}
    WORKING_DIRECTORY "${tree}"
    RESULT_VARIABLE result)
  file(REMOVE_RECURSE "${tree}")
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "could not repack ${zip}")
  endif()
endforeach()
