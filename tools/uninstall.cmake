# SPDX-License-Identifier: MIT
# Removes what the last install from a build folder put in place, as its
# install_manifest.txt lists it, with DESTDIR put in front of every path as
# the install did: the DESTDIR given, else the one `make install` noted in
# install_destdir beside the manifest (cmake --install notes none: give it):
#
#   [DESTDIR=...] cmake -DMANIFEST=build/install_manifest.txt -P tools/uninstall.cmake
#
# A folder left empty is removed too when it is the program's own (the doc
# folder bst-tester and the folders in it, at any depth) or, with DESTDIR set, when it lies
# inside DESTDIR, so that a staged install leaves DESTDIR as it was. The
# shared folders of a real prefix (bin, share/man/man1) stay. The manifest
# goes last: a second call says there is nothing to uninstall, and succeeds.
cmake_minimum_required(VERSION 3.20)
if(NOT MANIFEST)
  message(FATAL_ERROR "usage: cmake -DMANIFEST=BUILD/install_manifest.txt -P tools/uninstall.cmake")
endif()
if(NOT EXISTS "${MANIFEST}")
  message(STATUS "Nothing to uninstall: no install from this build folder is recorded (${MANIFEST})")
  return()
endif()

get_filename_component(build "${MANIFEST}" DIRECTORY)
set(destdir "$ENV{DESTDIR}")
if(destdir STREQUAL "" AND EXISTS "${build}/install_destdir")
  file(STRINGS "${build}/install_destdir" destdir LIMIT_COUNT 1)
endif()
set(stage "")
if(NOT destdir STREQUAL "")
  get_filename_component(stage "${destdir}" ABSOLUTE)
endif()

# Whether dir, once empty, is removed.
function(removable dir result)
  get_filename_component(name "${dir}" NAME)
  get_filename_component(parent "${dir}" DIRECTORY)
  get_filename_component(parent_name "${parent}" NAME)
  string(FIND "${dir}" "${stage}/" inside)
  string(FIND "${dir}" "/doc/bst-tester/" in_doc)
  if(name STREQUAL "bst-tester" OR parent_name STREQUAL "bst-tester" OR in_doc GREATER -1 OR (stage AND inside EQUAL 0))
    set(${result} TRUE PARENT_SCOPE)
  else()
    set(${result} FALSE PARENT_SCOPE)
  endif()
endfunction()

file(STRINGS "${MANIFEST}" files)
set(folders "")
foreach(installed IN LISTS files)
  set(path "${stage}${installed}")
  if(EXISTS "${path}" OR IS_SYMLINK "${path}")
    message(STATUS "Removing: ${path}")
    file(REMOVE "${path}")
  endif()
  get_filename_component(folder "${path}" DIRECTORY)
  list(APPEND folders "${folder}")
endforeach()

# Deepest first, each folder's parents after it; rmdir leaves a folder that
# still holds anything.
list(REMOVE_DUPLICATES folders)
list(SORT folders)
list(REVERSE folders)
foreach(folder IN LISTS folders)
  while(IS_DIRECTORY "${folder}")
    removable("${folder}" empty_one_goes)
    if(NOT empty_one_goes)
      break()
    endif()
    execute_process(COMMAND rmdir "${folder}" RESULT_VARIABLE failed OUTPUT_QUIET ERROR_QUIET)
    if(failed)
      break()
    endif()
    get_filename_component(folder "${folder}" DIRECTORY)
  endwhile()
endforeach()
file(REMOVE "${MANIFEST}" "${build}/install_destdir")
