# The popups opened by a real click, as a person sees them: the browser's own executable started as a user
# starts it, under Xvfb (with no window manager, or openbox for the first-frame cases), the pointer moved and
# pressed through the X server (xdotool), the screen read back from the X server. Each case is its own CTest test under its own X server.
find_program(TARVO_XDOTOOL xdotool)
if(NOT TARVO_XDOTOOL)
  message(WARNING "xdotool not found (scripts/install-deps.sh installs it): the popup screen "
                  "end-to-end tests are left out")
elseif(TARGET tarvonett)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(TARVO_XCB_POPUP REQUIRED IMPORTED_TARGET xcb)
  tarvo_add_e2e(popup_screen_e2e SOURCES ${CMAKE_CURRENT_LIST_DIR}/popup_skjerm_e2e.cpp
    LIBS PkgConfig::TARVO_XCB_POPUP
    DEFINES TARVO_TARVONETT="$<TARGET_FILE:tarvonett>" TARVO_XDOTOOL="${TARVO_XDOTOOL}"
    DEPENDS tarvonett TIMEOUT 240
    SUITE PopupSkjerm CASES
      MenyenTegnesEtterKlikk
      SkjoldpaneletTegnesEtterKlikk
      NyFaneErMorkFraForsteBilde
      MenyenErMorkFraForsteBilde
      EscapeRettEtterKlikketLukkerMenyen)
  # These read the screen as fast as it comes while the program starts its pages: timed against the chrome.
  set_tests_properties(popup_screen_e2e.NyFaneErMorkFraForsteBilde popup_screen_e2e.MenyenErMorkFraForsteBilde
    popup_screen_e2e.EscapeRettEtterKlikketLukkerMenyen PROPERTIES RUN_SERIAL TRUE)
endif()
