# ORVNET_COVERAGE builds every target with GCC's line counters (--coverage),
# for scripts/coverage. ORVNET_COVERAGE is then also a macro, so that code
# which ends a process with _exit can write the counters first.
option(ORVNET_COVERAGE "Build with coverage counters (GCC, for scripts/coverage)" OFF)
if(ORVNET_COVERAGE)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    message(FATAL_ERROR "ORVNET_COVERAGE needs GCC, not ${CMAKE_CXX_COMPILER_ID}")
  endif()
  # The tests run the library on several threads at once: the counters are
  # updated atomically, or a count that two threads raise together comes
  # out wrong (and negative, which gcov's readers refuse).
  add_compile_options(--coverage -fprofile-update=atomic)
  add_compile_definitions(ORVNET_COVERAGE)
  add_link_options(--coverage)
endif()
