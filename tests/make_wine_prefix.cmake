# Makes the tests' Wine prefix, showing Wine's output only on failure (it
# reports the 32-bit parts Debian's wine64 lacks, which 64-bit programs don't need).
# cmake -DWINE=... -DWINESERVER=... -DPREFIX=... -P make_wine_prefix.cmake, with the Wine environment set.
execute_process(COMMAND "${WINE}" wineboot -i RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
# Waits until the prefix is written out.
execute_process(COMMAND "${WINESERVER}" -w)
if(NOT rc EQUAL 0 OR NOT EXISTS "${PREFIX}/system.reg")
  message(FATAL_ERROR "wineboot failed (${rc}):\n${out}")
endif()
