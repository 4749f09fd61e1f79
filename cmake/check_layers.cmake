# The layers' include rule, run as a test: no file of the ground (src/core,
# src/cif) or of the model (src/model) includes a header of the UI (src/ui),
# a Qt Widgets-family header or a generated form. A violation lists
# file:line and the include, and fails.
#
#   cmake -DSOURCE_DIR=<repo>/src -DWIDGET_HEADERS=<file listing the names> -P check_layers.cmake

if(NOT SOURCE_DIR OR NOT WIDGET_HEADERS)
  message(FATAL_ERROR "SOURCE_DIR and WIDGET_HEADERS are needed")
endif()
file(STRINGS "${WIDGET_HEADERS}" _widget_names)
set(_widgets "")
foreach(_n IN LISTS _widget_names)
  string(APPEND _widgets ";${_n};")
endforeach()

file(GLOB_RECURSE _files LIST_DIRECTORIES false
     "${SOURCE_DIR}/core/*.h" "${SOURCE_DIR}/core/*.cpp"
     "${SOURCE_DIR}/cif/*.h" "${SOURCE_DIR}/cif/*.cpp"
     "${SOURCE_DIR}/model/*.h" "${SOURCE_DIR}/model/*.cpp")
set(_violations 0)
foreach(_f IN LISTS _files)
  file(STRINGS "${_f}" _lines REGEX "^[ \t]*#[ \t]*include")
  file(RELATIVE_PATH _rel "${SOURCE_DIR}" "${_f}")
  foreach(_l IN LISTS _lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"].*" "\\1" _inc "${_l}")
    get_filename_component(_name "${_inc}" NAME)
    set(_bad FALSE)
    if(_inc MATCHES "^ui/" OR _name MATCHES "^ui_.*\\.h$" OR _inc MATCHES "^Qt(Widgets|OpenGLWidgets|MultimediaWidgets|PrintSupport|DataVisualization)/")
      set(_bad TRUE)
    elseif(_widgets MATCHES ";${_name};")
      set(_bad TRUE)
    endif()
    if(_bad)
      message(SEND_ERROR "src/${_rel} includes ${_inc}: a ground or model file may not include the UI")
      math(EXPR _violations "${_violations} + 1")
    endif()
  endforeach()
endforeach()
list(LENGTH _files _count)
if(_violations GREATER 0)
  message(FATAL_ERROR "${_violations} include(s) against the layers")
endif()
message(STATUS "layers: ${_count} ground and model files include nothing of the UI")
