# The Windows test programs: cross-built with MinGW-w64 and run under Wine,
# against the DLL, by the same test sources as on Linux.

# Self-contained programs, like the DLL: Wine finds no MinGW runtime DLLs.
add_link_options(-static)

if(NOT SORVIC_WINE)
  message(FATAL_ERROR "Windows tests need Wine (Debian package wine64)")
endif()
find_program(SORVIC_WINESERVER NAMES wineserver64 wineserver HINTS /usr/lib/wine REQUIRED)
# Quiet, no display, no Mono/Gecko install prompts, and a prefix of our own in the build tree.
set(SORVIC_WINE_PREFIX "${CMAKE_BINARY_DIR}/wine")
set(SORVIC_WINE_ENV ${CMAKE_COMMAND} -E env "WINEPREFIX=${SORVIC_WINE_PREFIX}" WINEDEBUG=-all DISPLAY=
  "WINEDLLOVERRIDES=mscoree,mshtml=")
set(CMAKE_CROSSCOMPILING_EMULATOR ${SORVIC_WINE_ENV} sh ${CMAKE_CURRENT_LIST_DIR}/wine_run.sh ${SORVIC_WINE} ${SORVIC_WINESERVER})

# The prefix is made once, at build time, so no test pays for it or races to create it.
add_custom_command(OUTPUT "${SORVIC_WINE_PREFIX}/system.reg"
  COMMAND ${SORVIC_WINE_ENV} ${CMAKE_COMMAND} -DWINE=${SORVIC_WINE} -DWINESERVER=${SORVIC_WINESERVER}
    -DPREFIX=${SORVIC_WINE_PREFIX} -P ${CMAKE_CURRENT_LIST_DIR}/make_wine_prefix.cmake
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/make_wine_prefix.cmake
  COMMENT "Creating the Wine prefix for the tests"
  VERBATIM)
add_custom_target(sorvic_wine_prefix ALL DEPENDS "${SORVIC_WINE_PREFIX}/system.reg")

# Engine runs in the prefix take turns (a CTest resource lock): two editors at
# once share its editor settings, and one of them may hang.
set(SORVIC_WINE_ENGINE_LOCK wine_engine)

# Listing runs under Wine, whose first start in a prefix is slow: every
# gtest_discover_tests call gives it DISCOVERY_TIMEOUT 120.
