# The installed package: CMake package files for find_package(VynTree CONFIG) and pkg-config
# files for the C++ libraries.
include(CMakePackageConfigHelpers)

if(VYN_FUZZ)
  return()
endif()

set(VYN_PACKAGE_QT OFF)
if(TARGET vyn_widgets_qt)
  set(VYN_PACKAGE_QT ON)
endif()

install(EXPORT VynTreeTargets NAMESPACE vyn:: DESTINATION ${VYN_CMAKE_PACKAGE_DIR})
configure_package_config_file(cmake/package/VynTreeConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/package/VynTreeConfig.cmake
  INSTALL_DESTINATION ${VYN_CMAKE_PACKAGE_DIR}
  PATH_VARS VYN_SAMPLES_DIR VYN_MODULE_DIR)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/package/VynTreeConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES
  ${CMAKE_CURRENT_BINARY_DIR}/package/VynTreeConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/package/VynTreeConfigVersion.cmake
  DESTINATION ${VYN_CMAKE_PACKAGE_DIR})

# vyn_pkg_config(name LIBRARY lib DESCRIPTION text [REQUIRES module...])
function(vyn_pkg_config name)
  cmake_parse_arguments(VYN_PC "" "LIBRARY;DESCRIPTION" "REQUIRES" ${ARGN})
  set(VYN_PC_NAME ${name})
  list(JOIN VYN_PC_REQUIRES " " VYN_PC_REQUIRES)
  file(RELATIVE_PATH VYN_PC_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
  string(REGEX REPLACE "/$" "" VYN_PC_PREFIX "${VYN_PC_PREFIX}")
  configure_file(cmake/package/vyn-library.pc.in ${CMAKE_CURRENT_BINARY_DIR}/package/${name}.pc @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/package/${name}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endfunction()

vyn_pkg_config(vyn-runtime LIBRARY vyn_runtime
  DESCRIPTION "VynTree automation runtime and control framework")
vyn_pkg_config(vyn-widgets LIBRARY vyn_widgets REQUIRES vyn-runtime
  DESCRIPTION "VynTree tree view widget and image list")
if(TARGET vyn_widgets_qt)
  vyn_pkg_config(vyn-widgets-qt LIBRARY vyn_widgets_qt REQUIRES vyn-widgets Qt6Widgets
    DESCRIPTION "VynTree Qt 6 widgets: the tree view's view and the VynTreeView control as a QWidget")
endif()

# The sample database's sources and the example scripts. The sample's passwords stay in the source
# tree: a database built from an installation has the passwords its maker types.
install(DIRECTORY samples/tvxd samples/scripts DESTINATION ${VYN_SAMPLES_DIR} PATTERN passwords EXCLUDE)
