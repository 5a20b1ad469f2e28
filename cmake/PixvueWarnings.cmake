# pixvue_warnings(target): the tree's warning set, as errors.
function(pixvue_warnings target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4 /WX /permissive-)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Werror)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
      # GCC 12 reports -Wrestrict false positives inside libstdc++'s std::string at -O2 and
      # above (GCC bug 105651); the warning is still shown, it just does not fail the build.
      target_compile_options(${target} PRIVATE -Wno-error=restrict)
    endif()
  endif()
endfunction()

# pixvue_library(name SOURCES...): a static library of the tree, warnings as errors,
# with the repository root on its include path.
function(pixvue_library name)
  add_library(${name} STATIC ${ARGN})
  target_include_directories(${name} PUBLIC ${PIXVUE_ROOT})
  pixvue_warnings(${name})
endfunction()

# pixvue_add_subfolders(): add_subdirectory() for every folder beside the calling
# CMakeLists.txt that holds a CMakeLists.txt of its own (one folder per module or suite).
function(pixvue_add_subfolders)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
       ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(child IN LISTS children)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()
