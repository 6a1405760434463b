# Assembles the consent script from the start-up template (consent/consent_mal.js), the consent engine and
# its rules (autoconsent/) and our own rules (consent/egne_regler.json).
#
# cmake -DMAL=<template> -DMOTOR=<engine.js> -DREGLER=<compact-rules.json> -DEGNE_REGLER=<own.json>
#       -DLOKAL_VERT=<host of the program's own pages> -DUT=<output.js> -P consent_bundle.cmake
cmake_minimum_required(VERSION 3.25)

foreach(var MAL MOTOR REGLER EGNE_REGLER LOKAL_VERT UT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "consent_bundle.cmake: ${var} is not set")
  endif()
endforeach()

file(READ ${MAL} mal)
file(READ ${MOTOR} motor)
file(READ ${REGLER} regler)
file(READ ${EGNE_REGLER} egne_regler)

# Each marker exactly once, so nothing is inserted twice or silently left out.
foreach(merke "@LOKAL_VERT@" "/*@MOTOR@*/" "/*@REGLER@*/" "/*@EGNE_REGLER@*/")
  string(FIND "${mal}" "${merke}" forste)
  string(FIND "${mal}" "${merke}" siste REVERSE)
  if(forste EQUAL -1 OR NOT forste EQUAL siste)
    message(FATAL_ERROR "consent_bundle.cmake: ${merke} must occur exactly once in ${MAL}")
  endif()
endforeach()

# The short markers first: the inserted files are never searched for them.
string(REPLACE "@LOKAL_VERT@" "${LOKAL_VERT}" mal "${mal}")
string(STRIP "${regler}" regler)
string(STRIP "${egne_regler}" egne_regler)
string(REPLACE "/*@REGLER@*/" "${regler}" mal "${mal}")
string(REPLACE "/*@EGNE_REGLER@*/" "${egne_regler}" mal "${mal}")
string(REPLACE "/*@MOTOR@*/" "${motor}" mal "${mal}")
file(WRITE ${UT} "${mal}")
