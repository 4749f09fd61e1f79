# The headers nearly every source of a Qt target includes, parsed once per
# target instead of once per source. MODEL: the set without widgets, for the
# libraries and tests below the UI.
function(quarvex_precompile target)
  cmake_parse_arguments(ARG "MODEL" "" "" ${ARGN})
  if(QUARVEX_PCH)
    if(ARG_MODEL)
      target_precompile_headers(${target} PRIVATE
          <QString> <QByteArray> <QList> <QObject> <QPainter>
          <algorithm> <cmath> <cstdint> <cstring> <memory> <string> <vector>)
    else()
      target_precompile_headers(${target} PRIVATE
          <QString> <QByteArray> <QList> <QObject> <QWidget> <QDialog> <QPainter>
          <algorithm> <cmath> <cstdint> <cstring> <memory> <string> <vector>)
    endif()
  endif()
endfunction()

# Collects the sources of one src/<folder>. Files ending in _gl.cpp hold OpenGL
# code and are compiled into the main library, never into the core library.
function(quarvex_sources out folder)
  file(GLOB _srcs CONFIGURE_DEPENDS
       ${CMAKE_SOURCE_DIR}/src/${folder}/*.cpp
       ${CMAKE_SOURCE_DIR}/src/${folder}/*.h
       ${CMAKE_SOURCE_DIR}/src/${folder}/*.ui)
  set(${out} ${_srcs} PARENT_SCOPE)
endfunction()

# One GoogleTest executable per tests/<folder> (test_<folder>, slashes as
# underscores: tests/model/image is test_model_image). Test data live in
# tests/data/<area>/, shared by an area's model and UI tests. GL runs it under
# xvfb-run with Mesa's software renderer (the offscreen platform offers no GL
# context). MAIN is the shared main to link (the model's by default). FILTER is
# a GoogleTest filter of the cases to register (for example "-Walk.*" leaves
# out cases that are registered elsewhere, under another platform).
function(quarvex_add_test_folder folder)
  cmake_parse_arguments(ARG "GL;MODEL" "MAIN;FILTER" "LIBS" ${ARGN})
  if(NOT ARG_MAIN)
    set(ARG_MAIN quarvex_test_main)
  endif()
  file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp
                                     ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.h)
  if(NOT _srcs)
    return()
  endif()
  string(REPLACE "/" "_" _flat ${folder})
  get_filename_component(_area ${folder} NAME)
  # The ground's fixtures stay beside its tests.
  if(folder MATCHES "/")
    set(_data ${CMAKE_CURRENT_SOURCE_DIR}/data/${_area})
  else()
    set(_data ${CMAKE_CURRENT_SOURCE_DIR}/${folder})
  endif()
  set(_name test_${_flat})
  add_executable(${_name} ${_srcs})
  set_target_properties(${_name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${_name} PRIVATE ${ARG_MAIN} ${ARG_LIBS} GTest::gtest GTest::gmock)
  # An area's model and UI tests share their small helper headers.
  target_include_directories(${_name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/model/${_area}
                                              ${CMAKE_CURRENT_SOURCE_DIR}/ui/${_area})
  list(LENGTH _srcs _count)
  # A header compiled for two or three sources costs more than it saves.
  if(_count GREATER 6)
    if(ARG_MODEL)
      quarvex_precompile(${_name} MODEL)
    else()
      quarvex_precompile(${_name})
    endif()
  endif()
  # The tests' own code is mostly long lists of checks, which the optimiser
  # spends most of the build on; the code they test stays fully optimised.
  target_compile_options(${_name} PRIVATE $<$<CONFIG:Release,RelWithDebInfo>:-O1>)
  target_compile_definitions(${_name} PRIVATE
      QUARVEX_TEST_DATA_DIR="${_data}"
      QUARVEX_TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}/${folder}"
      QUARVEX_CIF_DIR="${CMAKE_BINARY_DIR}/bin/cif")
  # A folder may allow its tests longer than five minutes
  # (QUARVEX_TIMEOUT_<flat name>).
  set(_timeout 300)
  if(DEFINED QUARVEX_TIMEOUT_${_flat})
    set(_timeout ${QUARVEX_TIMEOUT_${_flat}})
  endif()
  set(_filter "")
  if(ARG_FILTER)
    set(_filter TEST_FILTER "${ARG_FILTER}")
  endif()
  if(ARG_GL)
    set_target_properties(${_name} PROPERTIES CROSSCOMPILING_EMULATOR
        "xvfb-run;-a;-s;-screen 0 1280x1024x24")
    # One X server at a time (xvfb-run -a can hand two runs started together
    # the same display), beside the offscreen tests.
    gtest_discover_tests(${_name} DISCOVERY_TIMEOUT 120 ${_filter}
        PROPERTIES LABELS gl RESOURCE_LOCK xvfb ENVIRONMENT "QT_QPA_PLATFORM=xcb;LIBGL_ALWAYS_SOFTWARE=1" TIMEOUT ${_timeout})
  else()
    gtest_discover_tests(${_name} DISCOVERY_TIMEOUT 120 ${_filter}
        PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT ${_timeout})
  endif()
endfunction()
