# Firmware images for AA64: freestanding PE32+ code from Debian's clang and lld-link.
#   cmake -S . -B build/fw-aa64 -DCMAKE_TOOLCHAIN_FILE=cmake/Toolchain-AA64.cmake
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(VORN_FIRMWARE_ARCH AA64)
set(VORN_FIRMWARE_MACHINE arm64)
set(VORN_FIRMWARE_TRIPLE aarch64-unknown-windows)
set(VORN_FIRMWARE_ARCH_OPTIONS)
include(${CMAKE_CURRENT_LIST_DIR}/ToolchainFirmwareCommon.cmake)
