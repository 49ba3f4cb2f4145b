# Installation: the libraries and the resource module under the prefix, the
# public headers under <prefix>/include/orvnet/ (included as
# <orvnet/xmlrpc/XMLRPCClient.h>; for this release also still as
# <xmlrpc/XMLRPCClient.h>, which is deprecated), a CMake package (OrvNet,
# target OrvNet::orvnet) and a pkg-config file (orvnet). Components: runtime
# (the libraries and their catalogs), development (everything for building
# against them, the libraries' link names among it) and tools (orvnet-call
# and its manual page); see OrvNetPackaging.cmake.
set(ORVNET_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/OrvNet)

install(TARGETS orvnet orvplatform orvutility
  EXPORT OrvNetTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime
    NAMELINK_COMPONENT development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/orvnet)

install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/orvnet COMPONENT development
  FILES_MATCHING PATTERN "*.h")
install(FILES ${ORVNET_GENERATED_INCLUDE_DIR}/OrvNetVersion.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/orvnet COMPONENT development)
# The platform declarations that the public headers use.
list(TRANSFORM ORVNET_PUBLIC_PLATFORM_HEADERS PREPEND
  ${PROJECT_SOURCE_DIR}/platform/include/platform/ OUTPUT_VARIABLE platform_headers)
install(FILES ${platform_headers}
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/orvnet/platform COMPONENT development)

install(EXPORT OrvNetTargets NAMESPACE OrvNet:: DESTINATION ${ORVNET_CMAKE_DIR}
  COMPONENT development)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/OrvNetConfig.cmake.in
  ${PROJECT_BINARY_DIR}/OrvNetConfig.cmake INSTALL_DESTINATION ${ORVNET_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/OrvNetConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/OrvNetConfig.cmake
  ${PROJECT_BINARY_DIR}/OrvNetConfigVersion.cmake
  DESTINATION ${ORVNET_CMAKE_DIR} COMPONENT development)

# pkg-config: paths relative to the .pc file, so the prefix can move.
file(RELATIVE_PATH ORVNET_PC_TO_PREFIX
  ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
configure_file(${PROJECT_SOURCE_DIR}/cmake/orvnet.pc.in ${PROJECT_BINARY_DIR}/orvnet.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/orvnet.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)

# The licence, for an install by hand; the Debian packages carry it in their
# copyright files instead (OrvNetPackaging.cmake), so the packages' own
# components leave it out.
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT licence)
