# GoogleTest: the installed package natively; for a cross build, Debian's sources in
# /usr/src/googletest are built with the cross compiler.
set(PIXVUE_HAVE_GTEST OFF)
if(CMAKE_CROSSCOMPILING)
  if(EXISTS /usr/src/googletest/CMakeLists.txt)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
    set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    # googletest 1.12 defines the GTest:: aliases itself.
    foreach(t gtest gtest_main gmock)
      if(NOT TARGET GTest::${t})
        add_library(GTest::${t} ALIAS ${t})
      endif()
    endforeach()
    set(PIXVUE_HAVE_GTEST ON)
  endif()
else()
  find_package(GTest QUIET)
  if(GTest_FOUND)
    set(PIXVUE_HAVE_GTEST ON)
  endif()
endif()
if(NOT PIXVUE_HAVE_GTEST)
  message(STATUS "GoogleTest not found: the test levels are not built")
endif()

# Where tests find the shared PngSuite corpus (tests skip, saying why, when it is absent).
set(PIXVUE_SHARED_DIR "${PIXVUE_ROOT}/../shared" CACHE PATH "Folder with the shared test data")

# pixvue_gtest(name LEVEL level SOURCES ... LIBS ...): one GoogleTest program, registered
# with CTest under "level.name". Under a cross build CTest runs it through the emulator.
function(pixvue_gtest name)
  cmake_parse_arguments(T "" "LEVEL" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT T_LEVEL)
    set(T_LEVEL unit)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PIXVUE_ROOT})
  target_compile_definitions(${name} PRIVATE
    PIXVUE_SHARED_DIR="${PIXVUE_SHARED_DIR}"
    PIXVUE_SOURCE_DIR="${PIXVUE_ROOT}")
  pixvue_warnings(${name})
  # In a Windows build every test program gets a manifest that makes UTF-8 its code page,
  # as the programs under test have (those that link the program's own resources get the
  # program's manifest with them).
  if(WIN32 AND NOT "pixvue_resources" IN_LIST T_LIBS)
    if(NOT TARGET pixvue_test_manifest)
      enable_language(RC)
      add_library(pixvue_test_manifest OBJECT ${PIXVUE_ROOT}/tests/test-program.rc)
      target_include_directories(pixvue_test_manifest PRIVATE ${PIXVUE_ROOT}/tests)
      set_source_files_properties(${PIXVUE_ROOT}/tests/test-program.rc PROPERTIES
        OBJECT_DEPENDS ${PIXVUE_ROOT}/tests/test-program.manifest)
    endif()
    target_sources(${name} PRIVATE $<TARGET_OBJECTS:pixvue_test_manifest>)
  endif()
  add_test(NAME ${T_LEVEL}.${name} COMMAND ${name} --gtest_brief=1)
  set_tests_properties(${T_LEVEL}.${name} PROPERTIES LABELS "${T_LEVEL};${T_LABELS}")
endfunction()
