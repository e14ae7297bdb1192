# A unit added to a folder must reach moc in an existing build tree too. Ninja reruns moc
# only for the headers it knew of, so when the folder's list of sources changes, the moc
# step's stamp is dropped and moc runs again over all of them.
function(tvx_track_sources name)
  string(JOIN "\n" _list ${ARGN})
  set(_stamp ${CMAKE_CURRENT_BINARY_DIR}/${name}_sources.txt)
  set(_old "")
  if(EXISTS ${_stamp})
    file(READ ${_stamp} _old)
  endif()
  if(NOT _old STREQUAL "${_list}\n")
    file(WRITE ${_stamp} "${_list}\n")
    file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${name}_autogen/timestamp)
  endif()
endfunction()

# One static library per source folder; every .cpp in the folder belongs to it, so a new
# unit needs no change here.
function(tvx_folder_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(NOT _src)
    set(_src ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(${name} STATIC ${_src})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  tvx_track_sources(${name} ${_src})
endfunction()

# Every .cpp in a test folder is one test program, so one broken file never hides the others.
# CTest runs each program as one entry (starting a process per case would cost more than most
# cases take); the program prints only failures, each under its test's name. EACH_CASE gives
# every case an entry of its own instead (the long whole-program runs, so they spread over
# the cores); EACH_CASE_OF gives it to the named files of the folder alone (their names without
# ".cpp"). MAIN is the library with main() (tvx_test_main unless given).
function(tvx_folder_tests folder)
  cmake_parse_arguments(ARG "EACH_CASE" "MAIN" "DEPS;EACH_CASE_OF" ${ARGN})
  if(NOT ARG_MAIN)
    set(ARG_MAIN tvx_test_main)
  endif()
  set(_env "QT_QPA_PLATFORM=offscreen;TVX_DATA_DIR=${CMAKE_SOURCE_DIR}/data")
  file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  foreach(_t ${_tests})
    get_filename_component(_n ${_t} NAME_WE)
    set(_exe ${folder}_${_n})
    add_executable(${_exe} ${_t})
    set_target_properties(${_exe} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/bin)
    target_link_libraries(${_exe} PRIVATE ${ARG_MAIN} tvx_test_support ${ARG_DEPS})
    if(ARG_EACH_CASE OR _n IN_LIST ARG_EACH_CASE_OF)
      gtest_discover_tests(${_exe}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "${_env}" TIMEOUT 600 LABELS ${folder})
    else()
      add_test(NAME ${_exe} COMMAND ${_exe} --gtest_brief=1)
      set_tests_properties(${_exe} PROPERTIES ENVIRONMENT "${_env}" TIMEOUT 600 LABELS ${folder})
    endif()
  endforeach()
endfunction()
