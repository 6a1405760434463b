# The browser's own executable started on a data folder where a killed run left half-written files: the
# program's own leftovers (temporary files, interrupted picture stores, picture folders of removed bookmarks)
# are gone once it is up, and nothing else in the folder is touched (read after one more start, in the test's
# own process, whose clean-up is waited for to its end).
find_program(TARVO_XDOTOOL_RESTER xdotool)
if(TARVO_XDOTOOL_RESTER AND TARGET tarvonett AND TARGET tarvo_program AND TARGET tarvo_shell_qt
   AND TARGET tarvo_ui_assets)
  tarvo_add_e2e(rester_start_e2e TIMEOUT 400 SOURCES ${CMAKE_CURRENT_LIST_DIR}/rester_start_e2e.cpp
    LIBS tarvo_program tarvo_shell_qt tarvo_ui_assets
    DEFINES TARVO_TARVONETT="$<TARGET_FILE:tarvonett>" TARVO_XDOTOOL="${TARVO_XDOTOOL_RESTER}"
    DEPENDS tarvonett)
endif()
