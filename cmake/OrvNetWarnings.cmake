# orvnet_warnings(target): the warning set of every target that OrvNet builds
# from its own sources.
function(orvnet_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow
    -Wnon-virtual-dtor -Wold-style-cast -Wcast-align -Woverloaded-virtual
    -Wconversion -Wno-sign-conversion)
  if(ORVNET_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# orvnet_test_warnings(target): tests and tools use the common warnings
# without the conversion checks, which gtest's and benchmark's macros trip.
function(orvnet_test_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow)
  if(ORVNET_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
