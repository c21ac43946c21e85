# Cross-building the Windows program with Debian's MinGW-w64 (the posix thread model, for
# std::thread). The libraries it links statically come from scripts/windows-deps.sh:
#   cmake -S . -B build-windows -G Ninja \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DBTRX_WINDOWS_DEPS=<its prefix>
# Test executables run through wine64 (ctest prepends the emulator).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(BTRX_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${BTRX_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${BTRX_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${BTRX_MINGW_TRIPLET}-windres)
set(CMAKE_ASM_NASM_COMPILER nasm)

# wine64 itself, not the wine wrapper script: the wrapper looks for a 32-bit wine first.
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64)

# Try-compiles see the prefix too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES BTRX_WINDOWS_DEPS)
set(CMAKE_FIND_ROOT_PATH /usr/${BTRX_MINGW_TRIPLET})
if(BTRX_WINDOWS_DEPS)
  list(PREPEND CMAKE_FIND_ROOT_PATH ${BTRX_WINDOWS_DEPS})
  # pkg-config reads the cross-built libraries' files only.
  set(ENV{PKG_CONFIG_LIBDIR} ${BTRX_WINDOWS_DEPS}/lib/pkgconfig)
  set(ENV{PKG_CONFIG_PATH} "")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Static libraries only: the executables carry everything but the system's own DLLs.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
