# Cross-compiles the codec's tests as static 32-bit x86 Linux programs, which
# run under qemu-user on machines that cannot execute 32-bit x86 code: the
# codec's 32-bit code paths are the same as in the Windows program.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(CMAKE_C_COMPILER i686-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER i686-linux-gnu-g++)

set(CMAKE_FIND_ROOT_PATH /usr/i686-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# "max" gives the emulated processor every extension qemu has: SSSE3 and AVX2,
# but not AVX-512.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-i386-static -cpu max)
