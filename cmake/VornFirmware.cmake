# Firmware images: included by Vorn.cmake when a toolchain file under cmake/ set VORN_FIRMWARE_ARCH.
#
# Every image is <Name>.efi in <build>/images, with <build>/images/VornImages.txt listing
# "<Name>.efi <Kind>" per line for the checks and copies that come after the build.

# Script mode, run after each link: cmake -DImage=<file> -DReadObj=<llvm-readobj> -P VornFirmware.cmake
# Nothing runs the constructors of global objects in an image, so an image that has any is refused.
if(CMAKE_SCRIPT_MODE_FILE)
  execute_process(COMMAND ${ReadObj} --sections ${Image} OUTPUT_VARIABLE Sections RESULT_VARIABLE Result)
  if(NOT Result EQUAL 0)
    message(FATAL_ERROR "${Image}: llvm-readobj failed")
  endif()
  if(Sections MATCHES "Name: \\.CRT ")
    file(REMOVE ${Image})
    message(FATAL_ERROR "${Image}: global objects with constructors (a .CRT section): "
                        "firmware code must not have them, nothing would run them")
  endif()
  return()
endif()

if(NOT VORN_FIRMWARE_MACHINE)
  message(FATAL_ERROR "configure firmware builds with -DCMAKE_TOOLCHAIN_FILE=cmake/Toolchain-X64.cmake or -AA64")
endif()

add_compile_options(${VORN_FIRMWARE_COMPILE_OPTIONS} "$<$<COMPILE_LANGUAGE:CXX>:${VORN_FIRMWARE_CXX_OPTIONS}>")

# The Generic platform gives the compiler no dependency-file flags: without them a changed header would
# leave the objects that include it as they were, and an image would mix two layouts of one structure.
foreach(Lang C CXX)
  set(CMAKE_${Lang}_DEPFILE_FORMAT gcc)
  set(CMAKE_DEPFILE_FLAGS_${Lang} "-MD -MT <DEP_TARGET> -MF <DEP_FILE>")
endforeach()

# lld-link links the images; the compiler driver would add a C runtime.
foreach(Lang C CXX)
  set(CMAKE_${Lang}_LINK_EXECUTABLE "<CMAKE_LINKER> <LINK_FLAGS> <OBJECTS> -out:<TARGET> <LINK_LIBRARIES>")
endforeach()

find_program(VORN_LLVM_READOBJ NAMES llvm-readobj llvm-readobj-14 REQUIRED)
set(VORN_IMAGE_OUTPUT_DIR ${CMAKE_BINARY_DIR}/images)
set_property(GLOBAL PROPERTY VORN_EFI_IMAGES "")

function(vorn_efi_image_impl NAME KIND ENTRY SOURCES DEPENDS)
  if(KIND STREQUAL "application")
    set(Subsystem efi_application)
    set(Template ${CMAKE_SOURCE_DIR}/Platform/Uefi/ApplicationEntryPoint.cpp.in)
  elseif(KIND STREQUAL "driver")
    # A boot-service driver starts as an application does; it stays resident when its entry succeeds.
    set(Subsystem efi_boot_service_driver)
    set(Template ${CMAKE_SOURCE_DIR}/Platform/Uefi/ApplicationEntryPoint.cpp.in)
  elseif(KIND STREQUAL "smm_driver")
    # PI SMM drivers are loaded as boot service drivers (subsystem 11).
    set(Subsystem efi_boot_service_driver)
    set(Template ${CMAKE_SOURCE_DIR}/Platform/Uefi/SmmDriverEntryPoint.cpp.in)
  else()
    message(FATAL_ERROR "vorn_efi_image(${NAME}): KIND must be application, driver or smm_driver, not '${KIND}'")
  endif()
  if(NOT ENTRY MATCHES "^[A-Za-z_][A-Za-z0-9_]*$")
    message(FATAL_ERROR "vorn_efi_image(${NAME}): ENTRY must name the module's entry function")
  endif()

  set(VORN_IMAGE ${NAME})
  set(VORN_ENTRY ${ENTRY})
  configure_file(${Template} ${CMAKE_CURRENT_BINARY_DIR}/${NAME}EntryPoint.cpp @ONLY)

  add_executable(${NAME} ${CMAKE_CURRENT_BINARY_DIR}/${NAME}EntryPoint.cpp ${SOURCES})
  target_include_directories(${NAME} PRIVATE ${VORN_INCLUDE_DIRS})
  target_link_libraries(${NAME} PRIVATE ${DEPENDS} VornPlatformLib VornUefiGlue)
  set_target_properties(${NAME} PROPERTIES
    SUFFIX .efi
    RUNTIME_OUTPUT_DIRECTORY ${VORN_IMAGE_OUTPUT_DIR})
  target_link_options(${NAME} PRIVATE
    -nodefaultlib
    -entry:_ModuleEntryPoint
    -subsystem:${Subsystem}
    -machine:${VORN_FIRMWARE_MACHINE}
    -Brepro)
  add_custom_command(TARGET ${NAME} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DImage=$<TARGET_FILE:${NAME}> -DReadObj=${VORN_LLVM_READOBJ}
            -P ${CMAKE_CURRENT_FUNCTION_LIST_FILE}
    VERBATIM)
  set_property(GLOBAL APPEND PROPERTY VORN_EFI_IMAGES "${NAME}.efi ${KIND}")
endfunction()

function(_vorn_write_image_manifest)
  get_property(Images GLOBAL PROPERTY VORN_EFI_IMAGES)
  list(JOIN Images "\n" Text)
  file(GENERATE OUTPUT ${VORN_IMAGE_OUTPUT_DIR}/VornImages.txt CONTENT "${Text}\n")
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _vorn_write_image_manifest)
