# Build helpers shared by every folder: one set of calls for both builds.
#
#   vorn_library(Name SOURCES ... [DEPENDS ...] [INCLUDES ...])
#   vorn_host_program(Name SOURCES ... [DEPENDS ...])          host build only
#   vorn_host_tool(Name ENTRY Function DEPENDS ...)           host build only: a host program whose
#                                                              main runs Function on the simulated machine
#   vorn_efi_image(Name KIND application|driver|smm_driver ARCH X64|AA64 ENTRY Function SOURCES ... [DEPENDS ...])
#                                                              firmware build of that ARCH only; the
#                                                              image entry glue calls Function
#
# A module entry Function is EFI_STATUS EFIAPI Function(EFI_HANDLE, EFI_SYSTEM_TABLE *); the glue of
# either build has filled gImageHandle, gST, gBS and gRT (and gSmst for an SMM driver) before it runs.

set(VORN_INCLUDE_DIRS
  ${CMAKE_SOURCE_DIR}/Platform/Include
  ${CMAKE_SOURCE_DIR}/Platform/Library)
# What the tools, the driver and the machine share; Platform stays below it and does not see it.
set(VORN_MODULE_INCLUDE_DIR ${CMAKE_SOURCE_DIR}/VornModulePkg/Include)

if(VORN_FIRMWARE_ARCH)
  set(VORN_HOST FALSE)
else()
  set(VORN_HOST TRUE)
  add_compile_options(-Wall -Wextra -Werror -Wno-missing-field-initializers)
  # The host programs start in a fraction of the time when the loader has no libcrypto or libstdc++
  # to map and relocate: both go into the programs (only the parts they use).
  set(OPENSSL_USE_STATIC_LIBS TRUE)
  # VORN_FUZZ: the libFuzzer targets of Tests/Fuzz, in a build directory of their own configured with clang.
  # Every target is then built with ASan and UBSan and the coverage libFuzzer steers by.
  option(VORN_FUZZ "Build the libFuzzer targets (clang only)" OFF)
  if(VORN_FUZZ AND NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(WARNING "VORN_FUZZ needs clang (CC=clang CXX=clang++ in a fresh build directory); no fuzz targets")
    set(VORN_FUZZ OFF)
  endif()
  if(VORN_FUZZ)
    # _GLIBCXX_SANITIZE_VECTOR: a read between a vector's size and its capacity is caught too.
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                        -fno-omit-frame-pointer -D_GLIBCXX_SANITIZE_VECTOR)
    add_link_options(-fsanitize=address,undefined)
  endif()
endif()

function(vorn_library NAME)
  cmake_parse_arguments(A "" "" "SOURCES;DEPENDS;INCLUDES" ${ARGN})
  add_library(${NAME} STATIC ${A_SOURCES})
  target_include_directories(${NAME} PUBLIC ${VORN_INCLUDE_DIRS} ${A_INCLUDES})
  if(A_DEPENDS)
    target_link_libraries(${NAME} PUBLIC ${A_DEPENDS})
  endif()
endfunction()

function(vorn_host_program NAME)
  if(NOT VORN_HOST)
    return()
  endif()
  cmake_parse_arguments(A "" "" "SOURCES;DEPENDS" ${ARGN})
  add_executable(${NAME} ${A_SOURCES})
  target_include_directories(${NAME} PRIVATE ${VORN_INCLUDE_DIRS})
  target_link_libraries(${NAME} PRIVATE ${A_DEPENDS})
  target_link_options(${NAME} PRIVATE -static-libstdc++ -static-libgcc)
endfunction()

function(vorn_host_tool NAME)
  if(NOT VORN_HOST)
    return()
  endif()
  cmake_parse_arguments(A "" "ENTRY" "DEPENDS" ${ARGN})
  set(VORN_ENTRY ${A_ENTRY})
  configure_file(${CMAKE_SOURCE_DIR}/cmake/HostToolMain.cpp.in ${CMAKE_CURRENT_BINARY_DIR}/${NAME}Main.cpp @ONLY)
  add_executable(${NAME} ${CMAKE_CURRENT_BINARY_DIR}/${NAME}Main.cpp)
  target_include_directories(${NAME} PRIVATE ${VORN_INCLUDE_DIRS} ${CMAKE_SOURCE_DIR}/Emulation)
  target_link_libraries(${NAME} PRIVATE ${A_DEPENDS} VornEmulation)
  target_link_options(${NAME} PRIVATE -static-libstdc++ -static-libgcc)
endfunction()

# vorn_efi_image_impl(Name Kind Entry Sources Depends) comes from cmake/VornFirmware.cmake.
function(vorn_efi_image NAME)
  cmake_parse_arguments(A "" "KIND;ARCH;ENTRY" "SOURCES;DEPENDS" ${ARGN})
  if(NOT VORN_FIRMWARE_ARCH OR NOT VORN_FIRMWARE_ARCH STREQUAL A_ARCH)
    return()
  endif()
  vorn_efi_image_impl(${NAME} "${A_KIND}" "${A_ENTRY}" "${A_SOURCES}" "${A_DEPENDS}")
endfunction()

if(VORN_FIRMWARE_ARCH)
  include(${CMAKE_CURRENT_LIST_DIR}/VornFirmware.cmake)
endif()
