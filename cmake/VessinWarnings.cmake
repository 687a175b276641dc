# Warning and sanitizer flags shared by every target. Never -ffast-math: the engine relies on
# NaN/infinity checks and exact constants.
add_compile_options(-Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options(-Wshadow=local)
endif()
if(VESSIN_WERROR)
  add_compile_options(-Werror)
endif()

if(VESSIN_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
elseif(VESSIN_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT VESSIN_SANITIZE STREQUAL "")
  message(FATAL_ERROR "VESSIN_SANITIZE must be empty, 'address' or 'thread'")
endif()
