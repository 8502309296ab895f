# cpack: one archive per platform, BrimelStavemark-<version>-<platform>, holding one folder of
# that name with the VST 3 bundle, the programs in tools/, INSTALL.txt and the notices of the
# libraries it holds in notices/. Its content is the install component `archive`, which a plain
# cmake --install leaves out.
if(WIN32)
  set(package_platform windows-x64)
  set(CPACK_GENERATOR ZIP)
  set(install_text ${PROJECT_SOURCE_DIR}/package/INSTALL-windows.txt)
  set(newline_style WIN32)
  # libsndfile's DLL lies beside the programs; the runtimes are linked in statically.
  set(platform_notices libsndfile mingw-w64-runtime gcc-runtime)
else()
  set(package_platform linux-${CMAKE_SYSTEM_PROCESSOR})
  set(CPACK_GENERATOR TGZ)
  set(install_text ${PROJECT_SOURCE_DIR}/package/INSTALL-linux.txt)
  set(newline_style UNIX)
  set(platform_notices "")
endif()

stavemark_install_deliverables(. tools archive archive EXCLUDE_FROM_ALL)
configure_file(${install_text} ${CMAKE_BINARY_DIR}/package/INSTALL.txt @ONLY
               NEWLINE_STYLE ${newline_style})
install(FILES ${CMAKE_BINARY_DIR}/package/INSTALL.txt DESTINATION .
        COMPONENT archive EXCLUDE_FROM_ALL)
set(notices kissfft nlohmann-json ${platform_notices})
list(TRANSFORM notices APPEND .txt OUTPUT_VARIABLE notice_files)
list(TRANSFORM notice_files PREPEND ${PROJECT_SOURCE_DIR}/package/notices/)
install(FILES ${notice_files} DESTINATION notices COMPONENT archive EXCLUDE_FROM_ALL)

set(CPACK_PACKAGE_NAME BrimelStavemark)
set(CPACK_PACKAGE_VENDOR Brimel)
set(CPACK_PACKAGE_FILE_NAME BrimelStavemark-${PROJECT_VERSION}-${package_platform})
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};archive;/")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_SOURCE_GENERATOR "")
include(CPack)
