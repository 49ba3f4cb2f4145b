# The fuzz targets, shared by the libFuzzer build (fuzz/CMakeLists.txt) and
# the replay of their corpora in the ordinary test builds
# (tests/fuzz-replay/CMakeLists.txt). Target <name> is fuzz_<name>.cpp, its
# seed corpus corpus/<name>/.
set(ORVNET_FUZZ_DIR ${CMAKE_CURRENT_LIST_DIR})
set(ORVNET_FUZZ_TARGETS
  xmlrpc_value
  client_response
  base64
  message_format
  request_headers
  reader_diff
  server_url
  call_json)

# The sources beyond fuzz_<name>.cpp that a target needs: call_json tests
# the tool's JSON parts, which the library does not hold.
set(ORVNET_CALL_DIR ${PROJECT_SOURCE_DIR}/tools/orvnet-call)
set(ORVNET_FUZZ_EXTRA_call_json
  ${ORVNET_CALL_DIR}/CallArguments.cpp
  ${ORVNET_CALL_DIR}/CallLines.cpp
  ${ORVNET_CALL_DIR}/JSONReader.cpp
  ${ORVNET_CALL_DIR}/JSONWriter.cpp
  ${ORVNET_CALL_DIR}/ScalarText.cpp
  ${ORVNET_CALL_DIR}/UTF8.cpp)

# orvnet_fuzz_program(target name): one program of fuzz target name, built
# from its source and whatever main the caller adds.
function(orvnet_fuzz_program target name)
  add_executable(${target} ${ORVNET_FUZZ_DIR}/fuzz_${name}.cpp ${ORVNET_FUZZ_EXTRA_${name}} ${ARGN})
  target_link_libraries(${target} PRIVATE orvnet_internal Threads::Threads)
  target_include_directories(${target} PRIVATE ${ORVNET_FUZZ_DIR}
    ${PROJECT_SOURCE_DIR}/tests/support ${PROJECT_SOURCE_DIR}/tools/orvnet-call)
  orvnet_test_warnings(${target})
endfunction()
