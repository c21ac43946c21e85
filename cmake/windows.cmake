# The Windows build's libraries and linking: SDL2, libjpeg-turbo and the Ogg Vorbis libraries
# come as static libraries from the prefix that scripts/windows-deps.sh builds (BTRX_WINDOWS_DEPS,
# searched through the toolchain file's root path).
enable_language(RC)

find_package(SDL2 REQUIRED CONFIG)
if(NOT TARGET SDL2::SDL2)
  add_library(SDL2::SDL2 INTERFACE IMPORTED)
  target_link_libraries(SDL2::SDL2 INTERFACE SDL2::SDL2-static)
endif()

# The C and C++ runtimes and the thread library go into the executables too: a copied folder runs
# with nothing but the system's own DLLs.
add_link_options(-static -static-libgcc -static-libstdc++)
add_compile_definitions(NOMINMAX)

# A program of the Windows build: it carries the application manifest (version 6 of the common
# controls, so that the window and the lists take the system's current visual style). With
# WINDOW set it is a window program, started without a console of its own.
set(BTRX_MANIFEST_RC ${CMAKE_BINARY_DIR}/btrx-manifest.rc)
file(CONFIGURE OUTPUT ${BTRX_MANIFEST_RC} CONTENT
     "1 24 \"${CMAKE_CURRENT_LIST_DIR}/btrx-drums.manifest\"\n")
function(btrx_windows_program target)
  cmake_parse_arguments(arg "WINDOW" "" "" ${ARGN})
  target_sources(${target} PRIVATE ${BTRX_MANIFEST_RC})
  if(arg_WINDOW)
    set_target_properties(${target} PROPERTIES WIN32_EXECUTABLE ON)
  endif()
endfunction()
