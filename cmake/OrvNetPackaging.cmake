# Debian packages of the install components, made with CPack's DEB generator
# (scripts/package configures a build for them and runs cpack):
#
#   liborvnet<MAJOR>  component runtime: the shared libraries and their
#                     message catalogs
#   liborvnet-dev     component development: the headers, the CMake
#                     package, the pkg-config file and the libraries' link
#                     names
#   orvnet-tools      component tools: orvnet-call, its manual page and its bash completion
#
# dpkg-shlibdeps works out what each package needs from the system; the -dev
# and tools packages depend on the runtime package of exactly their version.
# Each package carries the Debian copyright and changelog files under
# share/doc/<package>, installed only with its component (a plain install
# leaves them out).
include(${PROJECT_SOURCE_DIR}/cmake/OrvNetDebianChangelog.cmake)

set(ORVNET_PACKAGE_MAINTAINER "OrvNet developers <orvnet@example.org>" CACHE STRING
  "The Maintainer of the Debian packages, as \"Name <address>\"")

set(ORVNET_DEB_RUNTIME liborvnet${PROJECT_VERSION_MAJOR})
set(ORVNET_DEB_DEVELOPMENT liborvnet-dev)
set(ORVNET_DEB_TOOLS orvnet-tools)

# The changelog, from CHANGELOG.md, compressed as Debian wants it; written
# again whenever CHANGELOG.md changes.
set(ORVNET_DEB_DOC_DIR ${PROJECT_BINARY_DIR}/debian)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG.md)
orvnet_debian_changelog(${PROJECT_SOURCE_DIR}/CHANGELOG.md ${ORVNET_DEB_DOC_DIR}/changelog
  "${ORVNET_PACKAGE_MAINTAINER}")
find_program(GZIP_EXECUTABLE gzip REQUIRED)
execute_process(COMMAND ${CMAKE_COMMAND} -DGZIP=${GZIP_EXECUTABLE}
    -DINPUT=${ORVNET_DEB_DOC_DIR}/changelog -DOUTPUT=${ORVNET_DEB_DOC_DIR}/changelog.gz
    -P ${PROJECT_SOURCE_DIR}/cmake/OrvNetGzip.cmake
  COMMAND_ERROR_IS_FATAL ANY)

foreach(component IN ITEMS runtime development tools)
  string(TOUPPER ${component} upper)
  install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/copyright ${ORVNET_DEB_DOC_DIR}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${ORVNET_DEB_${upper}}
    COMPONENT ${component} EXCLUDE_FROM_ALL)
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvnet)
set(CPACK_PACKAGE_VENDOR "OrvNet developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${ORVNET_PACKAGE_MAINTAINER}")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime development tools)
# name_version_architecture.deb
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# orvnet-call needs the libraries of the runtime package, which dpkg-shlibdeps
# finds in the build tree; the dependency on that package is declared.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_LIBRARY_OUTPUT_DIRECTORY})
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
# A shlibs file, so that packages built against the libraries depend on
# this version of the runtime package or a later one.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME ${ORVNET_DEB_RUNTIME})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
# The ldconfig trigger, as Debian wants it for a package of shared
# libraries. CPack's maintainer scripts call ldconfig as well, which lintian
# only warns about.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/cmake/debian/triggers)
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "C++ library for HTTP and XML-RPC clients
OrvNet is a C++17 client library with two services: an HTTP client (requests
and responses as values, Basic or session-token authorization, TLS that
always verifies the server, kept-alive connections) and XML-RPC (values of
eight kinds with their XML text, and remote method calls).
.
This package holds the shared libraries and their message catalogs in
English and German.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME ${ORVNET_DEB_DEVELOPMENT})
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION "C++ library for HTTP and XML-RPC clients - development files
OrvNet is a C++17 client library with an HTTP client and XML-RPC values and
calls.
.
This package holds the headers, the CMake package (find_package(OrvNet))
and the pkg-config file (orvnet) for building programs with OrvNet.")

set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME ${ORVNET_DEB_TOOLS})
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION net)
set(CPACK_DEBIAN_TOOLS_DESCRIPTION "command-line XML-RPC client built on OrvNet
orvnet-call calls one XML-RPC method from the command line, with typed or
JSON arguments, Basic or session credentials, and prints the value that the
server returns, readable or as XML-RPC text.")

include(CPack)
cpack_add_component(runtime DISPLAY_NAME "Libraries")
cpack_add_component(development DISPLAY_NAME "Development files" DEPENDS runtime)
cpack_add_component(tools DISPLAY_NAME "Tools" DEPENDS runtime)
