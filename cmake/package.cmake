# The Windows package: `cmake --build --preset windows --target package`
# makes build/windows/kivlode-VERSION-win64.zip, one folder with the
# programs and the guide.
install(TARGETS kivlode kivlode_cli kivlode_shell_host RUNTIME DESTINATION .)

# The guide with Windows line ends, so every editor shows it as written.
configure_file(${PROJECT_SOURCE_DIR}/docs/windows.txt ${CMAKE_BINARY_DIR}/package/README.txt
               @ONLY NEWLINE_STYLE CRLF)
install(FILES ${CMAKE_BINARY_DIR}/package/README.txt DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME kivlode)
set(CPACK_PACKAGE_VENDOR "the kivLODE developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_SYSTEM_NAME win64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
include(CPack)
