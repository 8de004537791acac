# The build tree's own registry and alias files: tests, the demo and ./run use these, so a
# checkout never touches the user's files.
set(VYN_REGISTRY_FILE ${CMAKE_BINARY_DIR}/registry.txt)
set(VYN_ALIAS_FILE ${CMAKE_BINARY_DIR}/aliases.txt)

# The system registry an installation ships: it names the installed modules by paths relative
# to its own folder, so a staged or extracted tree finds them where it was unpacked.
set(VYN_SYSTEM_REGISTRY_FILE ${CMAKE_BINARY_DIR}/system-registry/registry)
file(RELATIVE_PATH VYN_MODULES_FROM_REGISTRY
  ${VYN_SYSTEM_CONFIG_DIR}/vyntree ${CMAKE_INSTALL_PREFIX}/${VYN_MODULE_DIR})
if(NOT VYN_FUZZ)
  install(FILES ${VYN_SYSTEM_REGISTRY_FILE} DESTINATION ${VYN_REGISTRY_INSTALL_DIR})
endif()

# vyn_register_module(target [INSTALL]): after every link, register the module into the build
# tree's registry by calling its own DllRegisterServer through vynreg. With INSTALL the module
# is part of the package: it installs into the package's module folder and is registered, under
# its installed path, into the system registry as well.
function(vyn_register_module target)
  cmake_parse_arguments(ARG "INSTALL" "" "" ${ARGN})
  if(VYN_FUZZ)
    return()
  endif()
  add_dependencies(${target} vynreg)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND $<TARGET_FILE:vynreg> --registry ${VYN_REGISTRY_FILE} $<TARGET_FILE:${target}>
    COMMENT "Registering ${target}"
    VERBATIM)
  if(ARG_INSTALL)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND $<TARGET_FILE:vynreg> --registry ${VYN_SYSTEM_REGISTRY_FILE}
              --module-path ${VYN_MODULES_FROM_REGISTRY}/$<TARGET_FILE_NAME:${target}> $<TARGET_FILE:${target}>
      VERBATIM)
    vyn_install(${target} DESTINATION ${VYN_MODULE_DIR})
  endif()
endfunction()

# Environment for tests that load modules or open databases.
set(VYN_TEST_ENVIRONMENT "VYN_REGISTRY=${VYN_REGISTRY_FILE};TVX_ALIASES=${VYN_ALIAS_FILE}")

# vyn_use_build_registry(target): the target's tests, and the listing of them that
# gtest_discover_tests runs, see the build tree's registry and alias file. (A list in the
# ENVIRONMENT property of discovered tests keeps only its first item, so the variables go on the
# command line instead.)
function(vyn_use_build_registry target)
  set_property(TARGET ${target} PROPERTY CROSSCOMPILING_EMULATOR
    ${CMAKE_COMMAND} -E env VYN_REGISTRY=${VYN_REGISTRY_FILE} TVX_ALIASES=${VYN_ALIAS_FILE})
endfunction()
