# cmake -P script behind the install_consumer test; see CMakeLists.txt.
#
# Inputs: BUILD_DIR, WORK_DIR, CONSUMER_DIR, LIBDIR, CXX_COMPILER, SANITIZE
# (may be empty), CATALOG_SOURCE (the English catalog, for the expected
# text).
cmake_minimum_required(VERSION 3.25)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    string(REPLACE ";" " " cmd "${ARGN}")
    message(FATAL_ERROR "failed (${rc}): ${cmd}\n${out}\n${err}")
  endif()
endfunction()

# The English text of message 10192 as the catalog source spells it.
function(expected_text out)
  file(STRINGS ${CATALOG_SOURCE} lines REGEX "^(\\$quote|10192[ \t])")
  set(quote "")
  set(text "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^\\$quote[ \t]+(.)")
      set(quote "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^10192[ \t]+(.*)$")
      set(text "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  if(text STREQUAL "")
    message(FATAL_ERROR "${CATALOG_SOURCE} has no text for 10192")
  endif()
  if(NOT quote STREQUAL "")
    string(LENGTH "${text}" n)
    string(SUBSTRING "${text}" 0 1 first)
    math(EXPR last "${n} - 1")
    string(SUBSTRING "${text}" ${last} 1 final)
    if(first STREQUAL quote AND final STREQUAL quote AND n GREATER 1)
      math(EXPR inner "${n} - 2")
      string(SUBSTRING "${text}" 1 ${inner} text)
    endif()
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Runs the consumer in an English message locale and checks its output.
function(check_consumer program label)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C LANG=C LANGUAGE= ${program}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${label}: the consumer failed (${rc}): ${out}\n${err}")
  endif()
  if(out STREQUAL "class orvan::COrvException")
    message(FATAL_ERROR "${label}: the installed library found no message catalog")
  endif()
  if(NOT out STREQUAL expected)
    message(FATAL_ERROR "${label}: expected \"${expected}\", the consumer printed \"${out}\"")
  endif()
  message(STATUS "${label}: ${out}")
endfunction()

expected_text(expected)

set(flags "")
if(SANITIZE)
  # An instrumented library needs the sanitizer runtime in the program too.
  set(flags "-fsanitize=${SANITIZE}")
endif()

file(REMOVE_RECURSE ${WORK_DIR})
set(stage ${WORK_DIR}/stage)
set(prefix ${WORK_DIR}/moved/prefix)
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${stage})

if(NOT EXISTS ${stage}/share/doc/OrvNet/LICENSE)
  message(FATAL_ERROR "the install holds no licence at share/doc/OrvNet/LICENSE")
endif()
file(STRINGS ${stage}/${LIBDIR}/pkgconfig/orvnet.pc pc_licence REGEX "^License: ")
if(NOT pc_licence STREQUAL "License: MIT")
  message(FATAL_ERROR "orvnet.pc names the licence as '${pc_licence}'")
endif()

# The installed copy must not depend on where it was installed: move it.
file(MAKE_DIRECTORY ${WORK_DIR}/moved)
file(RENAME ${stage} ${prefix})
foreach(dir IN ITEMS ${BUILD_DIR} ${stage})
  file(GLOB_RECURSE config_files ${prefix}/${LIBDIR}/cmake/*.cmake ${prefix}/${LIBDIR}/pkgconfig/*.pc)
  foreach(f IN LISTS config_files)
    file(READ ${f} content)
    string(FIND "${content}" "${dir}" at)
    if(NOT at EQUAL -1)
      message(FATAL_ERROR "${f} names ${dir}")
    endif()
  endforeach()
endforeach()

# 1. find_package(OrvNet CONFIG)
set(cmake_build ${WORK_DIR}/cmake-consumer)
run(${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${cmake_build}
  -DCMAKE_PREFIX_PATH=${prefix}
  -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
  "-DCMAKE_CXX_FLAGS=${flags}" "-DCMAKE_EXE_LINKER_FLAGS=${flags}")
run(${CMAKE_COMMAND} --build ${cmake_build})
check_consumer(${cmake_build}/consumer "find_package")

# 2. pkg-config, as a hand-written build would use it.
find_program(PKG_CONFIG pkg-config REQUIRED)
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${prefix}/${LIBDIR}/pkgconfig
    ${PKG_CONFIG} --cflags --libs orvnet
  RESULT_VARIABLE rc OUTPUT_VARIABLE pc_flags ERROR_VARIABLE err
  OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "pkg-config does not know orvnet: ${err}")
endif()
separate_arguments(pc_flags UNIX_COMMAND "${pc_flags}")
separate_arguments(san_flags UNIX_COMMAND "${flags}")
set(pc_program ${WORK_DIR}/pkgconfig-consumer)
run(${CXX_COMPILER} -std=c++17 ${san_flags} ${CONSUMER_DIR}/consumer.cpp -o ${pc_program}
  ${pc_flags} -Wl,-rpath,${prefix}/${LIBDIR})
check_consumer(${pc_program} "pkg-config")

# 3. The paths without the orvnet/ prefix, which programs written for 1.0
# use, still work.
run(${CXX_COMPILER} -std=c++17 ${san_flags} -DORVNET_CONSUMER_OLD_PATHS
  ${CONSUMER_DIR}/consumer.cpp -o ${pc_program}-old ${pc_flags} -Wl,-rpath,${prefix}/${LIBDIR})
check_consumer(${pc_program}-old "pkg-config, the paths without the prefix")

# 4. With the prefix, the headers find each other from <prefix>/include
# alone, as from /usr/include without any flag.
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${prefix}/${LIBDIR}/pkgconfig
    ${PKG_CONFIG} --libs orvnet
  RESULT_VARIABLE rc OUTPUT_VARIABLE pc_libs OUTPUT_STRIP_TRAILING_WHITESPACE)
separate_arguments(pc_libs UNIX_COMMAND "${pc_libs}")
run(${CXX_COMPILER} -std=c++17 ${san_flags} ${CONSUMER_DIR}/consumer.cpp
  -o ${pc_program}-prefix-only -I${prefix}/include ${pc_libs} -Wl,-rpath,${prefix}/${LIBDIR})
check_consumer(${pc_program}-prefix-only "the include folder alone")
