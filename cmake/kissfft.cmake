# kissfft_float: Debian's kissfft, float type. The Windows build takes it from the prefix of
# scripts/windows-deps. On Linux the static library that scripts/linux-deps builds with Debian's
# own flags goes into the module, which so needs no library of the distribution's, and every
# transform gives the bits the distribution's library gives.
add_library(kissfft_float INTERFACE)
if(WIN32)
  pkg_check_modules(KISSFFT REQUIRED IMPORTED_TARGET kissfft-float)
  target_link_libraries(kissfft_float INTERFACE PkgConfig::KISSFFT)
else()
  set(STAVEMARK_LINUX_DEPS ${PROJECT_SOURCE_DIR}/build/linux-deps/prefix CACHE PATH
      "Prefix of the libraries scripts/linux-deps builds")
  set(kissfft_library ${STAVEMARK_LINUX_DEPS}/lib/libkissfft-float.a)
  if(NOT EXISTS ${kissfft_library})
    message(FATAL_ERROR "No ${kissfft_library}: run scripts/setup, which builds it "
                        "(scripts/linux-deps)")
  endif()
  target_link_libraries(kissfft_float INTERFACE ${kissfft_library} m)
  target_include_directories(kissfft_float SYSTEM INTERFACE
                             ${STAVEMARK_LINUX_DEPS}/include/kissfft)
  target_compile_definitions(kissfft_float INTERFACE kiss_fft_scalar=float)
endif()
