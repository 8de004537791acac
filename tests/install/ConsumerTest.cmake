# Installs the build tree into a staging folder (DESTDIR), then builds a host project from outside
# the source tree against the staged install, through find_package(VynTree) (a plain host and a
# Qt one) and through pkg-config, and runs them: each places the control, connects it to the
# sample database and must print the statement for HALVO's ticked ORDERS. The staged system
# registry is the only one read.
#   cmake -DBUILD_DIR= -DCONSUMER_DIR= -DWORK= -DPREFIX= -DLIBDIR= -DSYSTEM_CONFIG_DIR= -DDATADIR=
#         -DCXX= -DPKG_CONFIG= -DEXPECTED= -DPASSWORDS= -P ConsumerTest.cmake
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "failed (${result}): ${ARGN}\n${output}\n${errors}")
  endif()
  set(output "${output}" PARENT_SCOPE)
endfunction()

# Runs a consumer program as an installed host would run: no VYN_REGISTRY, an empty user
# configuration, the staged system configuration.
function(expect_statement program)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env --unset=VYN_REGISTRY XDG_CONFIG_HOME=${WORK}/config
            XDG_CONFIG_DIRS=${stage}${SYSTEM_CONFIG_DIR} TVX_ALIASES=${WORK}/build/aliases QT_QPA_PLATFORM=offscreen
            ${program}
    INPUT_FILE ${PASSWORDS}/HALVO
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  if(NOT result EQUAL 0 OR NOT output STREQUAL "${EXPECTED}\n")
    message(FATAL_ERROR "${program} (${result}) printed:\n${output}\n${errors}\nexpected:\n${EXPECTED}")
  endif()
endfunction()

file(REMOVE_RECURSE ${WORK})
set(stage ${WORK}/stage)
set(ENV{DESTDIR} ${stage})
run(${CMAKE_COMMAND} --install ${BUILD_DIR})
unset(ENV{DESTDIR})
set(prefix ${stage}${PREFIX})

run(${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${WORK}/build -G Ninja -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_PREFIX_PATH=${prefix} -DSAMPLE_PASSWORDS=${PASSWORDS})
run(${CMAKE_COMMAND} --build ${WORK}/build)
expect_statement(${WORK}/build/consumer)
expect_statement(${WORK}/build/qt_consumer)

set(ENV{PKG_CONFIG_PATH} ${prefix}/${LIBDIR}/pkgconfig)
run(${PKG_CONFIG} --cflags --libs vyn-widgets)
separate_arguments(flags UNIX_COMMAND "${output}")
run(${CXX} -std=c++20 ${CONSUMER_DIR}/main.cpp ${flags} -Wl,-rpath,${prefix}/${LIBDIR} -o ${WORK}/pkg-config-consumer)
expect_statement(${WORK}/pkg-config-consumer)
file(REMOVE_RECURSE ${WORK})
