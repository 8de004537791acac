# Where an installation puts things, and how installed programs find their libraries.
include(GNUInstallDirs)

set(VYN_MODULE_DIR ${CMAKE_INSTALL_LIBDIR}/vyntree)
set(VYN_CMAKE_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/VynTree)
set(VYN_SAMPLES_DIR ${CMAKE_INSTALL_DATADIR}/vyntree/samples)
# The system registry: <sysconfdir>/xdg/vyntree/registry, which is /etc/xdg/... for a /usr prefix.
set(VYN_SYSTEM_CONFIG_DIR ${CMAKE_INSTALL_FULL_SYSCONFDIR}/xdg)
if(CMAKE_INSTALL_FULL_SYSCONFDIR STREQUAL "${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_SYSCONFDIR}")
  set(VYN_REGISTRY_INSTALL_DIR ${CMAKE_INSTALL_SYSCONFDIR}/xdg/vyntree)
else()
  set(VYN_REGISTRY_INSTALL_DIR ${VYN_SYSTEM_CONFIG_DIR}/vyntree)
endif()

# vyn_install(target DESTINATION dir): installs a target into the export set VynTreeTargets
# with a run path relative to its own folder, so that an installed tree finds its libraries
# wherever it is unpacked (a staged install, a package extracted into a scratch root).
function(vyn_install target)
  cmake_parse_arguments(ARG "" "DESTINATION" "" ${ARGN})
  file(RELATIVE_PATH to_libdir /${ARG_DESTINATION} /${CMAKE_INSTALL_LIBDIR})
  if(to_libdir STREQUAL "")
    set(rpath "$ORIGIN")
  else()
    set(rpath "$ORIGIN/${to_libdir}")
  endif()
  set_target_properties(${target} PROPERTIES INSTALL_RPATH "${rpath}")
  install(TARGETS ${target} EXPORT VynTreeTargets DESTINATION ${ARG_DESTINATION})
endfunction()

# vyn_install_library(target EXPORT_NAME name INCLUDE_DIR dir): a public shared library of the
# package, versioned, with its public headers.
function(vyn_install_library target)
  cmake_parse_arguments(ARG "" "EXPORT_NAME;INCLUDE_DIR" "" ${ARGN})
  set_target_properties(${target} PROPERTIES
    EXPORT_NAME ${ARG_EXPORT_NAME} VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
  vyn_install(${target} DESTINATION ${CMAKE_INSTALL_LIBDIR})
  install(DIRECTORY ${ARG_INCLUDE_DIR}/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
endfunction()
