# The title bar's window gestures end to end: the program on the Qt backend under Xvfb (no window manager,
# so the shell's own move applies), the pointer moved and pressed through the X server (XTest, by xdotool),
# a page from 127.0.0.1 in the tab. Each case is its own CTest test under its own X server.
find_program(TARVO_XDOTOOL xdotool)
if(NOT TARVO_XDOTOOL)
  message(WARNING "xdotool not found (scripts/install-deps.sh installs it): the window-gesture "
                  "end-to-end tests are left out")
elseif(TARGET tarvo_program AND TARGET tarvo_shell_qt AND TARGET tarvo_ui_assets)
  tarvo_add_e2e(gestures_e2e SOURCES ${CMAKE_CURRENT_LIST_DIR}/vindu_gester_e2e.cpp
    LIBS tarvo_program tarvo_shell_qt tarvo_ui_assets
    DEFINES TARVO_XDOTOOL="${TARVO_XDOTOOL}"
    SUITE Gester CASES
      FjernSideRorerIkkeVinduet
      TittellinjenFlytterOgMaksimerer
      TittellinjenUnderVindusbehandler)
endif()
