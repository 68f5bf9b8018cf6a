# The codec's vector kernels: one source file per instruction set, each built
# with that set's flags, so the rest of the program runs on any x86 processor
# and the codec picks a kernel at run time. On other processors the files
# build without flags and report their kernel as absent.
function(quill_add_codec_kernels target)
  set(kernels codec/base64_ssse3.cpp codec/base64_avx2.cpp
              codec/base64_avx512vbmi.cpp)
  target_sources(${target} PRIVATE codec/cpu_features.cpp ${kernels})
  if(NOT CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|i[3-6]86|x86)$")
    return()
  endif()
  set_source_files_properties(codec/base64_ssse3.cpp
    DIRECTORY ${PROJECT_SOURCE_DIR} PROPERTIES COMPILE_OPTIONS "-mssse3")
  set_source_files_properties(codec/base64_avx2.cpp
    DIRECTORY ${PROJECT_SOURCE_DIR} PROPERTIES COMPILE_OPTIONS "-mavx2")
  # 64-bit builds only. In a 32-bit build the AVX-512 kernel would be code
  # that no test runs: qemu has no AVX-512, and the machines the tests run
  # on execute 32-bit x86 code, if at all, under qemu. Built without its
  # flags, the file reports the kernel as absent, and the run-time choice
  # there tops out at AVX2.
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set_source_files_properties(codec/base64_avx512vbmi.cpp
      DIRECTORY ${PROJECT_SOURCE_DIR}
      PROPERTIES COMPILE_OPTIONS "-mavx512f;-mavx512bw;-mavx512vbmi")
  endif()
  if(WIN32)
    # GCC for Windows spills 32- and 64-byte vectors with aligned moves to a
    # stack that is only 16-byte aligned; the assembler makes them unaligned.
    target_compile_options(${target} PRIVATE -Wa,-muse-unaligned-vector-move)
  endif()
endfunction()
