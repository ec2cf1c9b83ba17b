# What the firmware toolchain files share; each sets VORN_FIRMWARE_TRIPLE and VORN_FIRMWARE_ARCH_OPTIONS
# before including this file.
set(CMAKE_SYSTEM_NAME Generic)

find_program(VORN_CLANG NAMES clang clang-14 REQUIRED)
find_program(VORN_CLANGXX NAMES clang++ clang++-14 REQUIRED)
find_program(VORN_LLD_LINK NAMES lld-link lld-link-14 REQUIRED)
find_program(VORN_LLVM_AR NAMES llvm-ar llvm-ar-14 REQUIRED)
find_program(VORN_LLVM_RANLIB NAMES llvm-ranlib llvm-ranlib-14 REQUIRED)

set(CMAKE_C_COMPILER ${VORN_CLANG})
set(CMAKE_CXX_COMPILER ${VORN_CLANGXX})
set(CMAKE_AR ${VORN_LLVM_AR})
set(CMAKE_RANLIB ${VORN_LLVM_RANLIB})
set(CMAKE_LINKER ${VORN_LLD_LINK})
# Nothing can be linked before the entry glue exists: compiler checks stop at a static library.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

# No libc, no stack probes (firmware stacks are committed), no floating point (no _fltused, nothing
# extra to save in SMM). VornFirmware.cmake adds these to every target, so a CMAKE_CXX_FLAGS given on
# the command line cannot drop them. The target triple also goes into the initial flags for the
# compiler checks: CMake passes no target of its own to a compiler it takes for an MSVC look-alike.
set(VORN_FIRMWARE_COMPILE_OPTIONS
  --target=${VORN_FIRMWARE_TRIPLE} -ffreestanding -nostdlibinc -fshort-wchar
  -fno-stack-protector -mno-stack-arg-probe -mgeneral-regs-only -fno-ms-compatibility
  ${VORN_FIRMWARE_ARCH_OPTIONS}
  -Wall -Wextra -Werror -Wno-missing-field-initializers -O2)
set(VORN_FIRMWARE_CXX_OPTIONS -fno-exceptions -fno-rtti -fno-threadsafe-statics)
set(CMAKE_C_FLAGS_INIT "--target=${VORN_FIRMWARE_TRIPLE} -ffreestanding -nostdlibinc")
set(CMAKE_CXX_FLAGS_INIT "--target=${VORN_FIRMWARE_TRIPLE} -ffreestanding -nostdlibinc")

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
