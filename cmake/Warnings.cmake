# mervane_target_warnings(target): the project's warning set, warnings as errors in CI.
option(MERVANE_WERROR "Treat warnings as errors" OFF)
function(mervane_target_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor)
  if(MERVANE_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
