if(SORVIC_SANITIZE STREQUAL "address")
  # float-cast-overflow isn't part of "undefined": script floats are made ints.
  add_compile_options(-fsanitize=address,undefined,float-cast-overflow -fno-omit-frame-pointer
    -fno-sanitize-recover=undefined,float-cast-overflow)
  add_link_options(-fsanitize=address,undefined,float-cast-overflow)
elseif(SORVIC_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT SORVIC_SANITIZE STREQUAL "")
  message(FATAL_ERROR "Unknown SORVIC_SANITIZE value '${SORVIC_SANITIZE}'")
endif()
