# Shared compile options for every target of the project.
add_library(vl_options INTERFACE)
target_compile_features(vl_options INTERFACE cxx_std_20)
target_compile_options(vl_options INTERFACE -Wall -Wextra -Wno-unused-parameter)
target_compile_definitions(vl_options INTERFACE QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII
  VELLORA_VERSION="${PROJECT_VERSION}")

# vl_add_library(<name> FOLDER <dir> [DEPS ...])
# Builds the widget-free library from <dir>/*.cpp (not main.cpp, not ui/) and, when
# <dir>/ui/ holds sources, a second library <name>_ui from them that links the first.
function(vl_add_library name)
  cmake_parse_arguments(A "NO_UI" "" "DEPS;UI_DEPS" ${ARGN})
  file(GLOB core_src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h
       ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  list(FILTER core_src EXCLUDE REGEX "/main\\.cpp$")
  list(FILTER core_src INCLUDE REGEX "\\.(cpp|h|qrc)$")
  set(has_cpp ${core_src})
  list(FILTER has_cpp INCLUDE REGEX "\\.cpp$")
  if(has_cpp)
    add_library(${name} STATIC ${core_src})
    set_property(GLOBAL APPEND PROPERTY VL_ALL_LIBS ${name})
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC vl_options ${A_DEPS})
  else()
    # Nothing to compile yet: an interface library keeps the dependents linking.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE vl_options ${A_DEPS})
  endif()
  file(GLOB ui_src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/ui/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/ui/*.h
       ${CMAKE_CURRENT_SOURCE_DIR}/ui/*.qrc)
  if(ui_src AND NOT A_NO_UI)
    add_library(${name}_ui STATIC ${ui_src})
    set_property(GLOBAL APPEND PROPERTY VL_ALL_LIBS ${name}_ui)
    target_include_directories(${name}_ui PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/ui)
    target_link_libraries(${name}_ui PUBLIC ${name} Qt6::Widgets ${A_UI_DEPS})
  endif()
endfunction()

# vl_add_tests(DEPS ...) — called from tests/<folder>/CMakeLists.txt.
# One test program per folder; files named *_browser_test.cpp go into a second program
# labelled "browser" whose tests run one at a time (they start the embedded browser).
function(vl_add_tests)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  file(GLOB all_src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(plain_src ${all_src})
  list(FILTER plain_src EXCLUDE REGEX "_browser_test\\.cpp$")
  set(browser_src ${all_src})
  list(FILTER browser_src INCLUDE REGEX "_browser_test\\.cpp$")
  set(env "QT_QPA_PLATFORM=offscreen;QTWEBENGINE_DISABLE_SANDBOX=1;QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu;VELLORA_TEST_DATA=${PROJECT_SOURCE_DIR}/tests/data")
  if(plain_src)
    add_executable(test_${folder} ${plain_src})
    target_link_libraries(test_${folder} PRIVATE ${A_DEPS} vl_testsupport)
    gtest_discover_tests(test_${folder} DISCOVERY_TIMEOUT 60
      PROPERTIES ENVIRONMENT "${env}" LABELS "${folder}" TIMEOUT 300)
  endif()
  if(browser_src)
    add_executable(test_${folder}_browser ${browser_src})
    target_link_libraries(test_${folder}_browser PRIVATE ${A_DEPS} vl_testsupport)
    gtest_discover_tests(test_${folder}_browser DISCOVERY_TIMEOUT 120 DISCOVERY_MODE PRE_TEST
      PROPERTIES ENVIRONMENT "${env}" LABELS "browser;${folder}" RUN_SERIAL TRUE TIMEOUT 600)
  endif()
endfunction()

# vl_check_layout(): the direction rule of src/ (cmake/CheckLayout.cmake) at configure time,
# and the link rule of the ground floor: vl_core links no other project library and no widgets.
function(vl_check_layout)
  set(VL_SOURCE_DIR ${PROJECT_SOURCE_DIR})
  include(${PROJECT_SOURCE_DIR}/cmake/CheckLayout.cmake)
  get_target_property(libs vl_core LINK_LIBRARIES)
  foreach(l ${libs})
    if(l MATCHES "^vl_" AND NOT l STREQUAL "vl_options")
      message(FATAL_ERROR "Layout rule broken: vl_core links ${l}")
    endif()
    if(l MATCHES "Widgets|WebEngine")
      message(FATAL_ERROR "Layout rule broken: vl_core links ${l}")
    endif()
  endforeach()
endfunction()
