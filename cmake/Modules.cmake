# One static library per source folder. Sources are every .cpp/.h in the folder
# (not below it), so adding a file needs no edit here.
#
#   add_module(<target> DEPS <targets...> [ALONE <files...>])
#
# ALONE names the sources that a unity build (CONSIGN_UNITY) compiles on their
# own: files whose file-local names repeat those of another file of the folder.
function(add_module target)
  cmake_parse_arguments(M "" "" "DEPS;ALONE" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h
       ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  add_library(${target} STATIC ${_src})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${M_DEPS})
  if(CONSIGN_PCH)
    target_link_libraries(${target} PUBLIC ${CONSIGN_PCH_QT})
    target_precompile_headers(${target} REUSE_FROM consign_pch)
  endif()
  consign_compile_alone(${M_ALONE})
endfunction()

function(consign_compile_alone)
  foreach(_f IN LISTS ARGN)
    set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/${_f} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endforeach()
endfunction()

# All tests/<module>/*_test.cpp of a folder link into one test program,
# test_<prefix>, with the listed targets and the test support. Each file is
# still a CTest test of its own, <prefix>.<file>: the program runs with
# --test-file=<file> and then runs only the tests written in that file, in a
# process (and so a cloned database) of its own, as before. Run the program
# without that option for the whole folder, or with --gtest_filter as usual.
# A file named in SPLIT (without .cpp) whose cases each take long becomes one
# CTest test per case instead, <prefix>.<file>.<case>, each in a process of
# its own (its TEST and TEST_F lines must each name suite and case on one line).
# A file named in SCREENS runs once on each screen of tests/support/screens/,
# <prefix>.<file>.<screen> (tests/support/Screens.h).
#
#   add_module_tests(<prefix> DEPS <targets...> [LABELS <labels...>] [ALONE <files...>]
#                    [SPLIT <files...>] [SCREENS <files...>])
function(add_module_tests prefix)
  cmake_parse_arguments(T "" "" "DEPS;LABELS;ALONE;SPLIT;SCREENS" ${ARGN})
  file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  set(_exe test_${prefix})
  add_executable(${_exe} ${_tests})
  target_link_libraries(${_exe} PRIVATE ${T_DEPS} testsupport GTest::gtest GTest::gmock)
  if(CONSIGN_PCH)
    target_precompile_headers(${_exe} REUSE_FROM consign_test_pch)
  endif()
  consign_compile_alone(${T_ALONE})
  foreach(_t IN LISTS _tests)
    get_filename_component(_name ${_t} NAME_WE)
    if(_name IN_LIST T_SPLIT)
      consign_add_case_tests(${prefix} ${_exe} ${_t} "${T_LABELS}")
    elseif(_name IN_LIST T_SCREENS)
      consign_add_screen_tests(${prefix} ${_exe} ${_name} "${T_LABELS}")
    else()
      add_test(NAME ${prefix}.${_name} COMMAND ${_exe} --test-file=${_name})
      consign_test_properties(${prefix}.${_name} ${prefix} "${T_LABELS}")
    endif()
  endforeach()
endfunction()

# What every test of the suite has: the database fixture, the folder's label,
# the offscreen platform, where the fixture's server and the sources are.
# More environment entries may follow the labels.
# A QT_QPA_PLATFORM among the further entries takes the place of the plain
# offscreen platform.
function(consign_test_properties test prefix labels)
  set(_platform QT_QPA_PLATFORM=offscreen)
  if(";${ARGN}" MATCHES ";QT_QPA_PLATFORM=")
    set(_platform)
  endif()
  set(_env ${_platform} TESTDB_ENV=${TESTDB_ENV_FILE} CONSIGN_SOURCE_DIR=${PROJECT_SOURCE_DIR} ${ARGN})
  set_tests_properties(${test} PROPERTIES
    FIXTURES_REQUIRED pg
    LABELS "${prefix};${labels}"
    TIMEOUT 600
    ENVIRONMENT "${_env}")
endfunction()

# One CTest test per TEST/TEST_F line of `file`, run by its gtest name.
function(consign_add_case_tests prefix exe file labels)
  get_filename_component(_name ${file} NAME_WE)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
  set(_case_re "^TEST(_F)?\\(([A-Za-z0-9_]+), *([A-Za-z0-9_]+)\\)")
  file(STRINGS ${file} _all REGEX "^TEST")
  file(STRINGS ${file} _cases REGEX "${_case_re}")
  list(LENGTH _all _n_all)
  list(LENGTH _cases _n_cases)
  if(NOT _n_all EQUAL _n_cases OR _n_cases EQUAL 0)
    message(FATAL_ERROR "${file}: write every TEST and TEST_F with its suite and case on one line")
  endif()
  foreach(_c IN LISTS _cases)
    string(REGEX REPLACE "${_case_re}.*" "\\2;\\3" _sc "${_c}")
    list(GET _sc 0 _suite)
    list(GET _sc 1 _case)
    add_test(NAME ${prefix}.${_name}.${_case} COMMAND ${exe} --gtest_filter=${_suite}.${_case})
    consign_test_properties(${prefix}.${_name}.${_case} ${prefix} "${labels}")
  endforeach()
endfunction()

# The screens a desk may have: a size and a scale (tests/support/screens/).
set(CONSIGN_TEST_SCREENS 1024x768 1024x768-200 1280x1024 1366x768 1366x768-125 1366x768-200 1920x1080-150
    1920x1080-200)

# The tests of `name`.cpp once on each screen, <prefix>.<name>.<screen>.
function(consign_add_screen_tests prefix exe name labels)
  foreach(_s IN LISTS CONSIGN_TEST_SCREENS)
    add_test(NAME ${prefix}.${name}.${_s} COMMAND ${exe} --test-file=${name})
    consign_test_properties(${prefix}.${name}.${_s} ${prefix} "${labels}"
      QT_QPA_PLATFORM=offscreen:configfile=${PROJECT_SOURCE_DIR}/tests/support/screens/${_s}.json
      CONSIGN_TEST_SCREEN=${_s})
  endforeach()
endfunction()
