# A page's pickers (colour, date) in the whole program on the Qt backend under Xvfb, pages from 127.0.0.1,
# the user's clicks and keys through the X server (xdotool): a page that asks for both kinds in turn every
# 10 ms after one click keeps the chrome's answers within 0.5 s (the slowest printed) and never gets more
# than one picker window of its tab on the screen; a user's click opens one picker, a key in it sets the
# value, and a closed picker lets the next one open.
find_program(TARVO_XDOTOOL xdotool)
if(TARVO_XDOTOOL AND TARGET tarvo_program AND TARGET tarvo_shell_qt AND TARGET tarvo_ui_assets)
  tarvo_add_e2e(velgere_e2e SOURCES ${CMAKE_CURRENT_LIST_DIR}/velgere_e2e.cpp
    LIBS tarvo_program tarvo_shell_qt tarvo_ui_assets TIMEOUT 200
    DEFINES TARVO_XDOTOOL="${TARVO_XDOTOOL}"
    SUITE Velgere CASES
      VelgerloekkeHolderIkkeChromeOgViserEnVelger
      BrukerensVelgerAapnesOgSetterVerdi)
  # The loop case times the chrome's answers, so it runs alone.
  set_tests_properties(velgere_e2e.VelgerloekkeHolderIkkeChromeOgViserEnVelger PROPERTIES RUN_SERIAL TRUE)
endif()
