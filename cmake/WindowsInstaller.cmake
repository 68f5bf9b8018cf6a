# The per-user Windows Installer package, built with wixl (msitools) from
# packaging/windows/Quillverantix.wxs: `cmake --build <dir> --target msi`
# writes packages/Quillverantix-<version>-<win32|win64>.msi. It holds what
# the zip holds, stripped the same way (see cmake/BuildMsi.cmake).
find_program(QUILL_WIXL wixl)
if(NOT QUILL_WIXL)
  message(STATUS "wixl not found: no .msi target")
  return()
endif()

if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(quill_msi_arch x86)
  set(quill_msi_suffix win32)
else()
  set(quill_msi_arch x64)
  set(quill_msi_suffix win64)
endif()
set(QUILL_MSI
    ${CMAKE_BINARY_DIR}/packages/Quillverantix-${PROJECT_VERSION}-${quill_msi_suffix}.msi)
set(quill_wxs ${CMAKE_CURRENT_SOURCE_DIR}/packaging/windows/Quillverantix.wxs)
add_custom_command(
  OUTPUT ${QUILL_MSI}
  COMMAND ${CMAKE_COMMAND} -D BUILD_DIR=${CMAKE_BINARY_DIR}
          -D WXS=${quill_wxs} -D MSI=${QUILL_MSI} -D ARCH=${quill_msi_arch}
          -D VERSION=${PROJECT_VERSION} -D WIXL=${QUILL_WIXL}
          -D SOURCE_DIR=${CMAKE_SOURCE_DIR}
          -P ${CMAKE_CURRENT_LIST_DIR}/BuildMsi.cmake
  DEPENDS Quillverantix QuillverantixSendTo ${quill_wxs}
          ${CMAKE_CURRENT_LIST_DIR}/BuildMsi.cmake
          ${CMAKE_BINARY_DIR}/README.txt
  VERBATIM)
# Part of every build, so the tests find it.
add_custom_target(msi ALL DEPENDS ${QUILL_MSI})
