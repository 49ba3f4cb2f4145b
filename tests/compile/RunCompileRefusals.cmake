# Compiles typed_refusals.cpp once per case, syntax only: case 0 must
# compile, each other case must fail with its static_assert's words.
#
#   cmake -DCXX=... -DSOURCE=... -DINCLUDES="a;b" -P RunCompileRefusals.cmake
set(expected
  "argument types only"             # 1: std::string_view as a result
  "argument types only"             # 2: const char* as a result
  "does not convert to an XML-RPC"  # 3: an argument without a conversion
  "does not convert from an XML-RPC"  # 4: a result without a conversion
  "argument types only")            # 5: a batch's result of std::string_view
set(flags -std=c++17 -fsyntax-only)
foreach(dir IN LISTS INCLUDES)
  list(APPEND flags -I${dir})
endforeach()

execute_process(COMMAND ${CXX} ${flags} -DCASE=0 ${SOURCE}
  RESULT_VARIABLE rc ERROR_VARIABLE err TIMEOUT 120)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "case 0 does not compile:\n${err}")
endif()

set(case 1)
foreach(words IN LISTS expected)
  execute_process(COMMAND ${CXX} ${flags} -DCASE=${case} ${SOURCE}
    RESULT_VARIABLE rc ERROR_VARIABLE err TIMEOUT 120)
  if(rc EQUAL 0)
    message(FATAL_ERROR "case ${case} compiles")
  endif()
  string(FIND "${err}" "OrvNet: " at)
  string(FIND "${err}" "${words}" found)
  if(at EQUAL -1 OR found EQUAL -1)
    message(FATAL_ERROR "case ${case} fails without \"${words}\":\n${err}")
  endif()
  math(EXPR case "${case} + 1")
endforeach()
