# Firmware images for X64: freestanding PE32+ code from Debian's clang and lld-link.
#   cmake -S . -B build/fw-x64 -DCMAKE_TOOLCHAIN_FILE=cmake/Toolchain-X64.cmake
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(VORN_FIRMWARE_ARCH X64)
set(VORN_FIRMWARE_MACHINE x64)
set(VORN_FIRMWARE_TRIPLE x86_64-unknown-windows)
# No red zone: interrupts run on the same stack.
set(VORN_FIRMWARE_ARCH_OPTIONS -mno-red-zone)
include(${CMAKE_CURRENT_LIST_DIR}/ToolchainFirmwareCommon.cmake)
