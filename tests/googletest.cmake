# GoogleTest isn't packaged for the cross targets: build Debian's sources
# (package googletest) with the target's compiler.
set(SORVIC_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources, built for the target")
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
# SYSTEM: its headers aren't held to the project's warnings.
add_subdirectory(${SORVIC_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)

# Listing a program's tests under the emulator at build time would start it
# during the build; listing them when CTest starts needs nothing built then.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
