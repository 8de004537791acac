# Warnings for the project's own targets: vyn_warnings(target)
option(VYN_WARNINGS_AS_ERRORS "Fail the build on a compiler warning (CI turns it on)" OFF)
function(vyn_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
    -Wno-sign-conversion -Wno-missing-field-initializers -Wnon-virtual-dtor -Woverloaded-virtual -Werror=return-type)
  if(VYN_WARNINGS_AS_ERRORS)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
