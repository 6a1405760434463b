# The tab strip, the window's edges and the menu's place on the screen end to end: the program on the Qt
# backend under Xvfb, with openbox where a case says so, the pointer and keys through the X server (XTest,
# by xdotool), pages from 127.0.0.1. Each case is its own CTest test under its own X server.
find_program(TARVO_XDOTOOL xdotool)
if(NOT TARVO_XDOTOOL)
  message(WARNING "xdotool not found (scripts/install-deps.sh installs it): the tab-strip "
                  "end-to-end tests are left out")
elseif(TARGET tarvo_program AND TARGET tarvo_shell_qt AND TARGET tarvo_ui_assets)
  tarvo_add_e2e(fanestripe_e2e SOURCES ${CMAKE_CURRENT_LIST_DIR}/fanestripe_e2e.cpp
    LIBS tarvo_program tarvo_shell_qt tarvo_ui_assets
    DEFINES TARVO_XDOTOOL="${TARVO_XDOTOOL}"
    TIMEOUT 320
    SUITE Fanestripe CASES
      KlikkPaaSmaleFanerByttesOgLukkerIngen
      AktivFaneOgPlussSynligeMedMangeFaner
      CtrlWGirFokusTilSidenSomVises
      TrykkPaaKantenUnderVindusbehandler
      TrykkPaaKantenUtenVindusbehandler
      MenyenNederstPaaSkjermenLiggerPaaDen)
endif()
