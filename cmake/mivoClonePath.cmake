# Included before anything is configured (the top CMakeLists.txt and the
# threaded tests' own): a tree or build folder whose path holds a quote is
# refused, naming the quote, before anything is built. Ninja reads the
# compiler's list of each object's headers with the path split at a ', so
# every object seems to miss an input and everything is built again at every
# build; on a path holding ", CMake's own checks fail without naming it.
get_filename_component(mivo_clone "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
foreach(quote IN ITEMS "'" "\"")
  string(FIND "${mivo_clone}" "${quote}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "the path of this clone, ${mivo_clone}, holds ${quote}, which the build tools "
                        "cannot take: move or clone it to a path without quotes (' or \").")
  endif()
  string(FIND "${CMAKE_BINARY_DIR}" "${quote}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "the build folder ${CMAKE_BINARY_DIR} holds ${quote}, which the build tools cannot "
                        "take: build in a folder whose path has no quotes (' or \").")
  endif()
endforeach()
