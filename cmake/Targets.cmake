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
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_PUBLIC_DEPS})
  endif()
endfunction()

# The tests' own code (their bodies, fixtures and support) is built
# unoptimised, whatever the build type: optimising their many expanded test
# macros doubled their compile time (close to half of a whole build) and
# bought nothing, since a test's time goes to the product code it calls,
# which keeps the build type's optimisation. -O0 also keeps a test easy to
# step through.
function(orvane_test_code_flags target)
  target_compile_options(${target} PRIVATE -O0)
endfunction()

# orvane_test(NAME DIR dir [DEPS ...]): one GoogleTest executable made of the
# .cpp files directly in tests/<dir>, each test registered with CTest.
function(orvane_test name)
  cmake_parse_arguments(ARG "" "DIR" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${ARG_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE test_support ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  orvane_test_code_flags(${name})
  # NO_PRETTY_VALUES: a parameterised test is named by its index or by the
  # suite's name generator, never by the printed bytes of its parameter, so
  # names stay the same from run to run (ctest -R, --rerun-failed).
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    NO_PRETTY_VALUES
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
    PROPERTIES ENVIRONMENT "ORVANE_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
    DISCOVERY_TIMEOUT 30)
endfunction()
