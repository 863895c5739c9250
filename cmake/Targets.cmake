# orvane_library(NAME DIRS d1 d2 ... [FILES f1 f2 ...] [PUBLIC_DEPS ...] [PRIVATE_DEPS ...])
# Collects the .cpp files under the given folders (recursively) and the
# files named (paths from the source root). A source that a library declared
# earlier already took stays with it, so a small library carved out of the
# folders of a larger one (the package reader out of core) is declared
# first. A library whose folders hold no sources yet is an interface
# library, so later work only adds files and never edits the build.
function(orvane_library name)
  cmake_parse_arguments(ARG "" "" "DIRS;FILES;PUBLIC_DEPS;PRIVATE_DEPS" ${ARGN})
  get_property(claimed GLOBAL PROPERTY ORVANE_CLAIMED_SOURCES)
  set(sources)
  foreach(dir IN LISTS ARG_DIRS)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
    list(APPEND sources ${found})
  endforeach()
  foreach(file IN LISTS ARG_FILES)
    list(APPEND sources ${CMAKE_SOURCE_DIR}/${file})
  endforeach()
  if(claimed AND sources)
    list(REMOVE_ITEM sources ${claimed})
  endif()
  set_property(GLOBAL APPEND PROPERTY ORVANE_CLAIMED_SOURCES ${sources})
  get_property(modules GLOBAL PROPERTY ORVANE_MODULES_OF_${name})
  if(sources)
    add_library(${name} STATIC ${sources})
    if(modules)
      add_dependencies(${name} ${modules})
    endif()
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_PUBLIC_DEPS})
  endif()
endfunction()

# orvane_module(NAME FILES f1 f2 ... [DEPS ...] FOR library): a part of a
# library built as a loadable module (lib<NAME>.so in the build folder's
# modules/, installed to <prefix>/lib/orvane), which the library loads with
# base::modules when it is first used, so that the heavy libraries the
# module links (DEPS) are loaded only by a run that needs them. Declared
# before the library FOR, which then leaves the module's sources to it and
# is built after it.
function(orvane_module name)
  cmake_parse_arguments(ARG "" "FOR" "FILES;DEPS" ${ARGN})
  set(sources)
  foreach(file IN LISTS ARG_FILES)
    list(APPEND sources ${CMAKE_SOURCE_DIR}/${file})
  endforeach()
  set_property(GLOBAL APPEND PROPERTY ORVANE_CLAIMED_SOURCES ${sources})
  add_library(${name} MODULE ${sources})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  # Only the entry point is seen from outside; a missing symbol is a link
  # error here, not a failure to load later.
  set_target_properties(${name} PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/modules
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  if(NOT ORVANE_SANITIZE)
    target_link_options(${name} PRIVATE LINKER:--no-undefined)
  endif()
  set_property(GLOBAL APPEND PROPERTY ORVANE_MODULES_OF_${ARG_FOR} ${name})
  install(TARGETS ${name} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/orvane)
endfunction()

# The tests' own code (their bodies, fixtures and support) is built
# unoptimised, whatever the build type: optimising their many expanded test
# macros doubled their compile time (close to half of a whole build) and
# bought nothing, since a test's time goes to the product code it calls,
# which keeps the build type's optimisation. -O0 also keeps a test easy to
# step through. GoogleTest's assertions are written to be safe after an
# unbraced `if` (`if (ready) ASSERT_TRUE(...);`), which gcc cannot see: its
# dangling-else warning stays off in the tests.
function(orvane_test_code_flags target)
  target_compile_options(${target} PRIVATE -O0)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-dangling-else)
  endif()
endfunction()

# orvane_test(NAME DIR dir [DEPS ...] [FIRST test...]): one GoogleTest
# executable made of the .cpp files directly in tests/<dir>, each test
# registered with CTest.
#
# A suite whose name ends in "Child" is the body of a child process that a
# test of the same program starts (the program run again with
# --gtest_filter=<Suite>Child.*): it is not a test of its own and is not
# registered. FIRST names tests that take far longer than the rest: CTest
# starts them before the others, so they run alongside instead of last.
function(orvane_test name)
  cmake_parse_arguments(ARG "" "DIR" "DEPS;FIRST" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${ARG_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE test_support ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  orvane_test_code_flags(${name})
  target_precompile_headers(${name} REUSE_FROM test_support)
  # NO_PRETTY_VALUES: a parameterised test is named by its index or by the
  # suite's name generator, never by the printed bytes of its parameter, so
  # names stay the same from run to run (ctest -R, --rerun-failed).
  set(discovery
    DISCOVERY_MODE PRE_TEST
    NO_PRETTY_VALUES
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
    DISCOVERY_TIMEOUT 30)
  set(environment "ORVANE_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
  set(filter "-*Child.*")
  if(ARG_FIRST)
    list(JOIN ARG_FIRST ":" first)
    string(APPEND filter ":${first}")
    gtest_discover_tests(${name} ${discovery} TEST_FILTER "${first}"
      PROPERTIES ENVIRONMENT "${environment}" COST 1000000)
  endif()
  gtest_discover_tests(${name} ${discovery} TEST_FILTER "${filter}"
    PROPERTIES ENVIRONMENT "${environment}")
endfunction()
