# The browser's own executable started on a data folder where a killed run left half-written files: the
# program's own leftovers (temporary files, interrupted picture stores, picture folders of removed bookmarks)
# are gone once it is up, and nothing else in the folder is touched.
find_program(TARVO_XDOTOOL_RESTER xdotool)
if(TARVO_XDOTOOL_RESTER AND TARGET tarvonett AND TARGET tarvo_program)
  tarvo_add_e2e(rester_start_e2e SOURCES ${CMAKE_CURRENT_LIST_DIR}/rester_start_e2e.cpp LIBS tarvo_program
    DEFINES TARVO_TARVONETT="$<TARGET_FILE:tarvonett>" TARVO_XDOTOOL="${TARVO_XDOTOOL_RESTER}"
    DEPENDS tarvonett)
endif()
