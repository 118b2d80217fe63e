# GoogleTest for the unit tests: targets GTest::gtest, GTest::gtest_main, GTest::gmock and
# GTest::gmock_main on both builds, and the GoogleTest module (gtest_discover_tests).
#
# Natively the Debian packages libgtest-dev and libgmock-dev provide them. Cross-compiled
# for Windows there is no prebuilt library for mingw, so GoogleTest is built here from the
# source that Debian's googletest package ships in /usr/src/googletest.
include_guard(GLOBAL)

if(NOT CMAKE_CROSSCOMPILING)
  if(NOT TARGET GTest::gtest_main)
    # GLOBAL: every area's tests see the targets, whichever folder set them up first.
    find_package(GTest REQUIRED GLOBAL)
  endif()
else()
  set(CADENZOR_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH
      "GoogleTest source for the cross build")
  if(NOT EXISTS ${CADENZOR_GOOGLETEST_SOURCE}/CMakeLists.txt)
    message(FATAL_ERROR
            "No GoogleTest source in ${CADENZOR_GOOGLETEST_SOURCE}: install googletest")
  endif()
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  add_subdirectory(${CADENZOR_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  # GoogleTest's own sources are not held to this project's warning flags.
  foreach(target gtest gtest_main gmock gmock_main)
    target_compile_options(${target} PRIVATE -w)
    if(NOT TARGET GTest::${target})
      add_library(GTest::${target} ALIAS ${target})
    endif()
  endforeach()
endif()

include(GoogleTest)

# A cross-built test binary cannot be listed while building; list its tests when they run.
if(CMAKE_CROSSCOMPILING)
  set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
endif()
