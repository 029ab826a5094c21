# Run by CTest before and after the suite (cmake -DMODE=before|after -DLISTING=file -P ...):
# a listing of the home folder the tests were started with, every entry with its kind, size
# and content hash, must come out the same after the suite. The tests get homes of their own
# (TestEnvironment.cpp); this proves none of them reached the real one.
#
# Only a home that belongs to this run alone can be compared: other programs of the user
# write into a shared one at any time. So the comparison runs when KESTROVA_CHECK_HOME is 1,
# as .ci/run sets it on the empty home it makes; otherwise the two steps say so and pass.
cmake_minimum_required(VERSION 3.25)

if(NOT "$ENV{KESTROVA_CHECK_HOME}" STREQUAL "1")
  message(STATUS "home not compared: KESTROVA_CHECK_HOME=1 asks for it on a home of this run's own")
  return()
endif()
set(home "$ENV{HOME}")
if(home STREQUAL "" OR NOT IS_DIRECTORY "${home}")
  message(FATAL_ERROR "HOME does not name a folder: '${home}'")
endif()

file(GLOB_RECURSE entries LIST_DIRECTORIES true RELATIVE "${home}" "${home}/*")
list(SORT entries)
set(listing "")
foreach(e IN LISTS entries)
  set(p "${home}/${e}")
  if(IS_SYMLINK "${p}")
    file(READ_SYMLINK "${p}" target)
    string(APPEND listing "link ${e} -> ${target}\n")
  elseif(IS_DIRECTORY "${p}")
    string(APPEND listing "folder ${e}\n")
  else()
    file(SIZE "${p}" size)
    file(SHA256 "${p}" hash)
    string(APPEND listing "file ${e} ${size} ${hash}\n")
  endif()
endforeach()

if(MODE STREQUAL "before")
  file(WRITE "${LISTING}" "${listing}")
  message(STATUS "home listed: ${home}")
elseif(MODE STREQUAL "after")
  if(NOT EXISTS "${LISTING}")
    message(FATAL_ERROR "no listing from before the tests: ${LISTING}")
  endif()
  file(READ "${LISTING}" before)
  if(NOT before STREQUAL listing)
    file(WRITE "${LISTING}.after" "${listing}")
    message(FATAL_ERROR "the tests changed the home ${home}:\n--- before\n${before}--- after\n${listing}")
  endif()
  message(STATUS "home unchanged: ${home}")
else()
  message(FATAL_ERROR "MODE must be before or after")
endif()
