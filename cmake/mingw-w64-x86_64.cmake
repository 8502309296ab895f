# Cross build for Windows x64 with Debian's MinGW-w64 compiler, posix thread model (std::thread
# and std::mutex need it). Programs and modules link the C++ runtime and the thread library
# statically, so they need nothing beyond Windows' own DLLs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(triple x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triple}-g++-posix)
set(CMAKE_RC_COMPILER ${triple}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C runtime's printf of MinGW, which knows C99's formats (%zu), for every program.
set(CMAKE_C_FLAGS_INIT -D__USE_MINGW_ANSI_STDIO=1)
set(CMAKE_CXX_FLAGS_INIT -D__USE_MINGW_ANSI_STDIO=1)
foreach(kind EXE SHARED MODULE)
  set(CMAKE_${kind}_LINKER_FLAGS_INIT -static)
endforeach()

# The libraries built for Windows (scripts/windows-deps): found there and nowhere else, so no
# Linux library can slip in.
set(STAVEMARK_WINDOWS_DEPS "" CACHE PATH "Prefix of the libraries built for Windows")
if(STAVEMARK_WINDOWS_DEPS)
  list(APPEND CMAKE_FIND_ROOT_PATH ${STAVEMARK_WINDOWS_DEPS})
  set(ENV{PKG_CONFIG_LIBDIR} ${STAVEMARK_WINDOWS_DEPS}/lib/pkgconfig)
endif()
