# Build settings for the shipped programs, kept here rather than in a
# toolchain file so that any toolchain gives the same result.

# No build folder lands in a binary (debug information, __FILE__): the
# sources are named relative to the source tree, the build tree as "build".
# When both options match a path, GCC and Clang take the one given last, so
# a build tree inside the source tree still maps to "build".
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  add_compile_options(
    "$<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${CMAKE_SOURCE_DIR}=.>"
    "$<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${CMAKE_BINARY_DIR}=build>")
endif()

if(MINGW)
  # Self-contained: the C++ and thread run times linked in, so the program
  # imports Windows' own DLLs only. No link time in the PE header, so two
  # builds of the same sources give the same bytes.
  add_link_options(-static -Wl,--no-insert-timestamp)
endif()
