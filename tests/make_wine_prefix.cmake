# Makes the tests' Wine prefix, showing Wine's output only on failure (it
# reports the 32-bit parts Debian's wine64 lacks, which 64-bit programs don't need).
# cmake -DWINE=... -DWINESERVER=... -DPREFIX=... -P make_wine_prefix.cmake, with the Wine environment set.
execute_process(COMMAND setarch -R "${WINE}" wineboot -i RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
# No debugger starts when a program crashes: winedbg, Wine's default, ends the
# crashed process itself, and under load now and then with exit code 0, so
# that a crash run looked like a normal exit. Without one the process ends
# with the exception's code, as on Windows. ("false" is a command that does
# not exist; an absent value would mean winedbg.)
if(rc EQUAL 0)
  execute_process(COMMAND setarch -R "${WINE}" reg add "HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion\\AeDebug"
      /v Debugger /d false /f
    RESULT_VARIABLE rc OUTPUT_VARIABLE reg_out ERROR_VARIABLE reg_out)
  string(APPEND out "${reg_out}")
endif()
# Waits until the prefix is written out.
execute_process(COMMAND "${WINESERVER}" -w)
if(NOT rc EQUAL 0 OR NOT EXISTS "${PREFIX}/system.reg")
  message(FATAL_ERROR "The Wine prefix could not be made (${rc}):\n${out}")
endif()
