# A user's flows in the whole program on the Qt backend under Xvfb, the pointer pressed through the X server
# (xdotool): new tabs named in Norwegian in the tab strip, a tall group dropdown kept on the screen, and a
# page's notice that covers no tab. Each case is its own CTest test under its own X server.
find_program(TARVO_XDOTOOL xdotool)
if(TARVO_XDOTOOL AND TARGET tarvo_program AND TARGET tarvo_shell_qt AND TARGET tarvo_ui_assets)
  tarvo_add_e2e(brukerflyt_e2e SOURCES ${CMAKE_CURRENT_LIST_DIR}/brukerflyt_e2e.cpp
    LIBS tarvo_program tarvo_shell_qt tarvo_ui_assets TIMEOUT 300
    DEFINES TARVO_XDOTOOL="${TARVO_XDOTOOL}"
    SUITE Brukerflyt CASES
      NyeFanerHeterNyFanePaaNorsk
      HoyGruppeDropdownHoldesInnenforArbeidsflaten
      SidensNotisDekkerIngenFane)
endif()
