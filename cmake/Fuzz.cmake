# vyn_add_fuzz_target(NAME SOURCES src... LIBRARIES lib... [INCLUDES dir...] CORPUS dir)
#
# With VYN_FUZZ (a clang build) the target links libFuzzer and a ctest entry runs it for a
# bounded time over a copy of its corpus. In the ordinary builds the same entry point is linked
# with a replay driver and every saved input runs as a plain test.
set(VYN_FUZZ_SECONDS 20 CACHE STRING "How long each fuzz target runs in the test suite")
if(VYN_FUZZ AND NOT TARGET fuzz_targets)
  # The fuzz build makes only this target and what it needs.
  add_custom_target(fuzz_targets)
endif()

function(vyn_add_fuzz_target name)
  cmake_parse_arguments(FUZZ "" "CORPUS" "SOURCES;LIBRARIES;INCLUDES" ${ARGN})
  if(VYN_FUZZ)
    add_executable(${name} ${FUZZ_SOURCES})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${name} PRIVATE ${FUZZ_LIBRARIES})
    target_include_directories(${name} PRIVATE ${FUZZ_INCLUDES})
    vyn_warnings(${name})
    set(work ${CMAKE_CURRENT_BINARY_DIR}/${name}-corpus)
    add_test(NAME fuzz.${name}
      COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=1
              ${CMAKE_SOURCE_DIR}/cmake/run-fuzzer.sh $<TARGET_FILE:${name}> ${FUZZ_CORPUS} ${work}
              ${VYN_FUZZ_SECONDS})
    add_dependencies(fuzz_targets ${name})
  else()
    add_executable(${name}-replay ${FUZZ_SOURCES} ${CMAKE_SOURCE_DIR}/cmake/fuzz_replay.cpp)
    target_link_libraries(${name}-replay PRIVATE ${FUZZ_LIBRARIES})
    target_include_directories(${name}-replay PRIVATE ${FUZZ_INCLUDES})
    vyn_warnings(${name}-replay)
    add_test(NAME fuzz-replay.${name} COMMAND ${name}-replay ${FUZZ_CORPUS})
  endif()
endfunction()
