# "Delete all" on the history page as a person meets it: the browser's own executable under Xvfb with
# openbox, driven through the X server (xdotool), read back from the screen and from the history database.
find_program(TARVO_XDOTOOL xdotool)
if(NOT TARVO_XDOTOOL)
  message(WARNING "xdotool not found (scripts/install-deps.sh installs it): the history page's screen "
                  "end-to-end test is left out")
elseif(TARGET tarvonett)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(TARVO_XCB_HISTORIKK REQUIRED IMPORTED_TARGET xcb)
  tarvo_add_e2e(historikk_slett_skjerm_e2e TIMEOUT 180
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/historikk_slett_skjerm_e2e.cpp
    LIBS PkgConfig::TARVO_XCB_HISTORIKK PkgConfig::SQLITE3
    DEFINES TARVO_TARVONETT="$<TARGET_FILE:tarvonett>" TARVO_XDOTOOL="${TARVO_XDOTOOL}"
    DEPENDS tarvonett
    SUITE HistorikkSlettSkjerm CASES
      SlettAltBekreftetTommerOgAvslaattBeholder)
endif()
