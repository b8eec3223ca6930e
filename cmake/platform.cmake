# Per-platform shape of the shipped library: its file name, what it exports and
# how the C++ runtime is linked. The names match addons/sorvic_logger/sorvic_logger.gdextension.
function(sorvic_configure_library target)
  set(bin_dir "${SORVIC_ADDON_DIR}/bin")
  configure_file("${CMAKE_SOURCE_DIR}/sorvic-logger/addon/sorvic_logger.gdextension"
    "${SORVIC_ADDON_DIR}/sorvic_logger.gdextension" COPYONLY)
  if(WIN32)
    set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME "sorvic_logger"
      RUNTIME_OUTPUT_DIRECTORY "${bin_dir}" LIBRARY_OUTPUT_DIRECTORY "${bin_dir}")
    target_link_options(${target} PRIVATE -static -static-libgcc -static-libstdc++
      "${CMAKE_SOURCE_DIR}/cmake/exports.def")
  elseif(APPLE)
    # A flat framework with no symbolic links, which survives an unzip that
    # drops links: libsorvic_logger.framework/libsorvic_logger with
    # Resources/Info.plist beside it, found through the run path.
    set(framework "${bin_dir}/libsorvic_logger.framework")
    set_target_properties(${target} PROPERTIES
      PREFIX "" SUFFIX "" OUTPUT_NAME "libsorvic_logger"
      LIBRARY_OUTPUT_DIRECTORY "${framework}"
      INSTALL_NAME_DIR "@rpath/libsorvic_logger.framework"
      BUILD_WITH_INSTALL_NAME_DIR TRUE)
    configure_file("${CMAKE_SOURCE_DIR}/sorvic-logger/platform/Info.plist.in" "${framework}/Resources/Info.plist" @ONLY)
    target_link_options(${target} PRIVATE "LINKER:-exported_symbol,_logger_library_init")
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND codesign --force --sign - "$<TARGET_FILE:${target}>"
      COMMENT "Ad-hoc signing the framework's binary")
  else()
    # The engine's names for the architectures: x86_64 and arm64.
    if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
      set(arch arm64)
    else()
      set(arch x86_64)
    endif()
    set_target_properties(${target} PROPERTIES PREFIX "lib" OUTPUT_NAME "sorvic_logger.linux.${arch}"
      LIBRARY_OUTPUT_DIRECTORY "${bin_dir}")
    target_link_options(${target} PRIVATE
      "LINKER:--version-script=${CMAKE_SOURCE_DIR}/cmake/exports.map" "LINKER:--exclude-libs,ALL")
    # Sanitizer runtimes come from the host executable, so only plain builds
    # link the C++ runtime in and insist on no undefined symbols.
    if(SORVIC_SANITIZE STREQUAL "")
      target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc "LINKER:-z,defs")
      target_sources(${target} PRIVATE "${CMAKE_SOURCE_DIR}/sorvic-logger/platform/glibc_compat.cpp")
    endif()
  endif()
endfunction()
