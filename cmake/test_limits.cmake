# Read by ctest once every test is defined (the build's test_limits_config.cmake includes it): each
# test's time limit comes from CV_TEST_TIMEOUT as the tests run (the build's default when unset),
# and each window test asks for the processors its window roads keep busy. The tests themselves
# read the same CV_TEST_TIMEOUT for the guards of their children (tests/support/time_limit.h).
set(_cv_limit ${CV_TEST_TIMEOUT_DEFAULT})
if(NOT "$ENV{CV_TEST_TIMEOUT}" STREQUAL "")
  if(NOT "$ENV{CV_TEST_TIMEOUT}" MATCHES "^[1-9][0-9]*$")
    message(FATAL_ERROR "CV_TEST_TIMEOUT=$ENV{CV_TEST_TIMEOUT}: give each test's time limit in whole seconds")
  endif()
  set(_cv_limit $ENV{CV_TEST_TIMEOUT})
endif()

set(_cv_all ${CV_PLAIN_TESTS})
foreach(_cv_list IN LISTS CV_TEST_LISTS)
  list(APPEND _cv_all ${${_cv_list}})
endforeach()
if(_cv_all)
  set_tests_properties(${_cv_all} PROPERTIES TIMEOUT ${_cv_limit})
endif()

# A window test is named by its suite and name; a parameterised one carries its instantiation's
# prefix and its parameter's suffix ("Prefix/Suite.Name/0"). One that plays several roads at once
# (CV_WINDOW_ROADS: "Suite.Name=ROADS") asks for each road's processors.
# The window tests start first, those of several roads before the others: they are the suite's
# long tests (up to minutes each, against a second or less for most others), and started last,
# as a build without ctest's record of earlier runs would start them, they leave the run's end to
# a few of them with the machine idle around them. (In a build that has run its tests, ctest's
# record of their times moves each one's place toward its measured time.)
foreach(_cv_test IN LISTS _cv_all)
  string(REGEX REPLACE "^([^.]*/)?([^./]+\\.[^/]+)(/.*)?$" "\\2" _cv_key "${_cv_test}")
  list(FIND CV_WINDOW_TESTS "${_cv_key}" _cv_at)
  if(_cv_at EQUAL -1)
    continue()
  endif()
  set(_cv_roads 1)
  foreach(_cv_entry IN LISTS CV_WINDOW_ROADS)
    if(_cv_entry MATCHES "^(.*)=([0-9]+)$" AND CMAKE_MATCH_1 STREQUAL _cv_key)
      set(_cv_roads ${CMAKE_MATCH_2})
    endif()
  endforeach()
  math(EXPR _cv_processors "${_cv_roads} * ${CV_WINDOW_PROCESSORS}")
  math(EXPR _cv_cost "${_cv_roads} * 100")
  set_tests_properties("${_cv_test}" PROPERTIES PROCESSORS ${_cv_processors} COST ${_cv_cost})
endforeach()
