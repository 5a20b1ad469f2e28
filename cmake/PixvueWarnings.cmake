# pixvue_warnings(target): the tree's warning set, as errors.
function(pixvue_warnings target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4 /WX /permissive-)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Werror)
  endif()
endfunction()

# pixvue_library(name SOURCES...): a static library of the tree, warnings as errors,
# with the repository root on its include path.
function(pixvue_library name)
  add_library(${name} STATIC ${ARGN})
  target_include_directories(${name} PUBLIC ${PIXVUE_ROOT})
  pixvue_warnings(${name})
endfunction()
