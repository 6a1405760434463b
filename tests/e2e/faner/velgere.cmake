# A page's pickers (colour, date, time, file) in the whole program on the Qt backend under Xvfb, pages from
# 127.0.0.1, the user's clicks and keys through the X server (xdotool): a page that asks for pickers again
# and again after one click (showPicker() on both kinds in turn, and the other ways: click() on an input or
# its label, a click event of its own, several inputs) keeps the chrome's answers within 0.5 s (the slowest
# printed) and never gets more than one picker window of its tab on the screen; a user's click opens one
# picker, a key in it sets the value, and a closed picker lets the next one open; what a page sees of
# showPicker() and click() is what it sees in a bare Qt WebEngine view.
find_program(TARVO_XDOTOOL xdotool)
if(TARVO_XDOTOOL AND TARGET tarvo_program AND TARGET tarvo_shell_qt AND TARGET tarvo_ui_assets)
  tarvo_add_e2e(velgere_e2e SOURCES ${CMAKE_CURRENT_LIST_DIR}/velgere_e2e.cpp
    LIBS tarvo_program tarvo_shell_qt tarvo_ui_assets TIMEOUT 200
    DEFINES TARVO_XDOTOOL="${TARVO_XDOTOOL}"
    SUITE Velgere CASES
      VelgerloekkeHolderIkkeChromeOgViserEnVelger
      VelgerloekkerPaaAndreMaaterHolderIkkeChrome
      BrukerensVelgerAapnesOgSetterVerdi
      SidenSerVelgerneSomIEnBarVisning)
  # The loop cases time the chrome's answers, so they run alone.
  set_tests_properties(velgere_e2e.VelgerloekkeHolderIkkeChromeOgViserEnVelger
                       velgere_e2e.VelgerloekkerPaaAndreMaaterHolderIkkeChrome PROPERTIES RUN_SERIAL TRUE)
endif()
