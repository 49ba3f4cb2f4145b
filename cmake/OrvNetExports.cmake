# orvnet_exports(target): the shared library exports only the symbols that
# OrvNetExports.map names. Coverage builds keep every symbol: libgcov's list
# of the loaded modules' counters is shared through a symbol of each module,
# and a child process's one dump of the counters reaches every library only
# through it.
function(orvnet_exports target)
  if(ORVNET_COVERAGE)
    return()
  endif()
  set(map ${PROJECT_SOURCE_DIR}/cmake/OrvNetExports.map)
  target_link_options(${target} PRIVATE -Wl,--version-script=${map})
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${map})
endfunction()
