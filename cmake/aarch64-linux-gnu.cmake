# Cross-compiling the Linux arm64 build with Debian's g++-aarch64-linux-gnu.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Runs the cross-built test programs under qemu-user, with the target's
# loader and libraries from the cross toolchain's folder.
find_program(SORVIC_QEMU NAMES qemu-aarch64 qemu-aarch64-static)
if(SORVIC_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${SORVIC_QEMU}" -L /usr/aarch64-linux-gnu)
endif()
