# The commit the build is made from, for `crossroads --version`: `git rev-parse` at configure
# time, with CMake made to configure again when HEAD moves (a commit, a checkout), so the
# number follows the tree. No git, or no checkout (a source archive): the version alone.
set(CROSSROADS_COMMIT "")
find_package(Git QUIET)
if(GIT_FOUND)
  # Only this tree's own checkout: a source archive unpacked inside another repository is none.
  execute_process(COMMAND "${GIT_EXECUTABLE}" rev-parse --show-toplevel --short=7 HEAD
                  WORKING_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}"
                  OUTPUT_VARIABLE lines OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
  string(REPLACE "\n" ";" lines "${lines}")
  list(LENGTH lines count)
  set(commit "")
  if(NOT failed AND count EQUAL 2)
    list(GET lines 0 top)
    list(GET lines 1 commit)
    file(REAL_PATH "${top}" top)
    file(REAL_PATH "${CMAKE_CURRENT_SOURCE_DIR}" here)
    if(NOT top STREQUAL here)
      set(commit "")
    endif()
  endif()
  if(commit)
    set(CROSSROADS_COMMIT "${commit}")
    # HEAD, and the branch file it names (a packed ref has none: the next commit writes one).
    execute_process(COMMAND "${GIT_EXECUTABLE}" symbolic-ref -q HEAD WORKING_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}"
                    OUTPUT_VARIABLE branch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    foreach(ref HEAD ${branch})
      execute_process(COMMAND "${GIT_EXECUTABLE}" rev-parse --path-format=absolute --git-path "${ref}"
                      WORKING_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}"
                      OUTPUT_VARIABLE file OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
      if(file AND EXISTS "${file}")
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${file}")
      endif()
    endforeach()
  endif()
endif()
set(CROSSROADS_VERSION_SOURCE "${CMAKE_BINARY_DIR}/generated/version.cpp")
# Written only when it changes, so a configure for another reason rebuilds nothing.
configure_file("${CMAKE_CURRENT_SOURCE_DIR}/cmake/version.cpp.in" "${CROSSROADS_VERSION_SOURCE}" @ONLY)
