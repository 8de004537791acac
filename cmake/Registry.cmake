# The build tree's own registry and alias files: tests, the demo and ./run use these, so a
# checkout never touches the user's files.
set(VYN_REGISTRY_FILE ${CMAKE_BINARY_DIR}/registry.txt)
set(VYN_ALIAS_FILE ${CMAKE_BINARY_DIR}/aliases.txt)

# vyn_register_module(target): after every link, register the module into the build tree's
# registry by calling its own DllRegisterServer through vynreg.
function(vyn_register_module target)
  if(VYN_FUZZ)
    return()
  endif()
  add_dependencies(${target} vynreg)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND $<TARGET_FILE:vynreg> --registry ${VYN_REGISTRY_FILE} $<TARGET_FILE:${target}>
    COMMENT "Registering ${target}"
    VERBATIM)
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
