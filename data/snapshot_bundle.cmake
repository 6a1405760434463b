# Assembles the snapshot script from the wrapper (snapshot/snapshot_mal.js), the two libraries (readability/,
# turndown/) and the runner (snapshot/runner.js): the libraries and the runner are put in place of their
# markers, in that order, each joined to the next by a line feed.
#
# cmake -DMAL=<wrapper> -DREADABILITY=<Readability.js> -DTURNDOWN=<turndown.browser.umd.js>
#       -DRUNNER=<runner.js> -DUT=<output.js> -P snapshot_bundle.cmake
cmake_minimum_required(VERSION 3.25)

foreach(var MAL READABILITY TURNDOWN RUNNER UT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "snapshot_bundle.cmake: ${var} is not set")
  endif()
endforeach()

file(READ ${MAL} mal)
file(READ ${READABILITY} readability)
file(READ ${TURNDOWN} turndown)
file(READ ${RUNNER} runner)

# The template is cut at its markers, which must each occur exactly once and in this order; the inserted
# files are never searched for markers.
set(ut "")
set(rest "${mal}")
foreach(del READABILITY TURNDOWN RUNNER)
  set(merke "/*@${del}@*/")
  string(FIND "${rest}" "${merke}" pos)
  string(FIND "${rest}" "${merke}" siste REVERSE)
  if(pos EQUAL -1 OR NOT pos EQUAL siste)
    message(FATAL_ERROR "snapshot_bundle.cmake: ${merke} must occur exactly once in ${MAL}, after the markers before it")
  endif()
  string(SUBSTRING "${rest}" 0 ${pos} foran)
  string(LENGTH "${merke}" lengde)
  math(EXPR etter "${pos} + ${lengde}")
  string(SUBSTRING "${rest}" ${etter} -1 rest)
  string(TOLOWER ${del} navn)
  string(APPEND ut "${foran}" "${${navn}}")
endforeach()
string(APPEND ut "${rest}")
file(WRITE ${UT} "${ut}")
