# RapidJSON (Debian package rapidjson-dev), header-only, for tests and
# benchmarks only: the shipped library never includes it. A cross build must
# not search the host's /usr/include, so its one folder is linked into the
# build tree and used from there.
if(NOT TARGET sorvic_rapidjson)
  find_path(SORVIC_RAPIDJSON_INCLUDE rapidjson/document.h PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH)
  if(NOT SORVIC_RAPIDJSON_INCLUDE)
    message(FATAL_ERROR "Tests and benchmarks need RapidJSON (Debian package rapidjson-dev)")
  endif()
  set(sorvic_rapidjson_root "${CMAKE_BINARY_DIR}/rapidjson-include")
  file(MAKE_DIRECTORY "${sorvic_rapidjson_root}")
  file(CREATE_LINK "${SORVIC_RAPIDJSON_INCLUDE}/rapidjson" "${sorvic_rapidjson_root}/rapidjson" SYMBOLIC)
  add_library(sorvic_rapidjson INTERFACE)
  # SYSTEM: its headers aren't held to the project's warnings.
  target_include_directories(sorvic_rapidjson SYSTEM INTERFACE "${sorvic_rapidjson_root}")
endif()
