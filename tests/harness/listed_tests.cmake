# quandrix_listed_tests(SCRIPT [ARGS arg...] [PROPERTIES property value...]) registers
# every test that a test file's table lists (SCRIPT --list, harness/runner.py): each
# under its CTest name, run as SCRIPT ARGS and its own arguments, with its label and
# properties, and a CTest timeout 30 s above the runner's bound, so that the runner's
# bound ends a hung test first, with its clean-up and a closing line that says so. The
# longer go first (COST), so that the short ones fill the other slots. The table is
# the one list: a test added there runs at the next configure, which an edit of the
# script brings on. PROPERTIES are for all of the file's tests (a fixture of CMake's).
function(quandrix_listed_tests script)
  cmake_parse_arguments(PARSE_ARGV 1 listed "" "" "ARGS;PROPERTIES")
  # Listed with every import but the runner's refused: the package build has none of
  # what the tests themselves need.
  execute_process(
    COMMAND /usr/bin/python3 ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/list_tests.py ${script}
    OUTPUT_VARIABLE listing ERROR_VARIABLE error RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR listing STREQUAL "")
    message(FATAL_ERROR "${script} --list failed (${status}): ${error}")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${script})
  string(STRIP "${listing}" listing)
  string(REPLACE "\n" ";" lines "${listing}")
  foreach(line IN LISTS lines)
    # name, time bound, label, properties, arguments
    string(REPLACE "\t" ";" fields "${line}")
    list(GET fields 0 name)
    list(GET fields 1 bound)
    list(GET fields 2 label)
    list(GET fields 3 properties)
    list(GET fields 4 args)
    separate_arguments(properties UNIX_COMMAND "${properties}")
    separate_arguments(args UNIX_COMMAND "${args}")
    math(EXPR timeout "${bound} + 30")
    add_test(NAME ${name} COMMAND /usr/bin/python3 ${script} ${args} ${listed_ARGS})
    set_tests_properties(${name} PROPERTIES LABELS ${label} TIMEOUT ${timeout} COST ${bound}
      ${properties} ${listed_PROPERTIES})
  endforeach()
endfunction()
