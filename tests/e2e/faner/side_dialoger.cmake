# A page's script dialogs in the whole program on the Qt backend under Xvfb, pages from 127.0.0.1: the page
# goes on at once, the chrome answers and other tabs load, and the chrome shows the page's text as a notice;
# a page asking "leave this page?" after a real click in it (xdotool) is left. Each case is its own CTest
# test under its own X server.
find_program(TARVO_XDOTOOL xdotool)
if(TARVO_XDOTOOL AND TARGET tarvo_program AND TARGET tarvo_shell_qt AND TARGET tarvo_ui_assets)
  tarvo_add_e2e(side_dialoger_e2e SOURCES ${CMAKE_CURRENT_LIST_DIR}/side_dialoger_e2e.cpp
    LIBS tarvo_program tarvo_shell_qt tarvo_ui_assets TIMEOUT 150
    DEFINES TARVO_XDOTOOL="${TARVO_XDOTOOL}"
    SUITE SideDialoger CASES
      HolderIkkeOppNoeAnnetOgVisesSomNotis
      SidenSomVilHoldePaaBrukerenForlates)
endif()
