# Web pages against the command transport and the main thread in the whole program on the Qt backend under
# Xvfb, pages from 127.0.0.1: a flood of calls, 500 frames, every permission asked, the invoke key out of a
# web page's reach, a tab flooding with alerts moved. Each case is its own CTest test under its own X server.
find_program(TARVO_XDOTOOL xdotool)
if(TARVO_XDOTOOL AND TARGET tarvo_program AND TARGET tarvo_shell_qt AND TARGET tarvo_ui_assets)
  tarvo_add_e2e(transport_e2e SOURCES ${CMAKE_CURRENT_LIST_DIR}/transport_e2e.cpp
    LIBS tarvo_program tarvo_shell_qt tarvo_ui_assets TIMEOUT 320
    DEFINES TARVO_XDOTOOL="${TARVO_XDOTOOL}"
    SUITE Transport CASES
      KallflomFraNettsideHolderIkkeChromeTilbake
      InvokeNokkelenKanIkkeLesesFraNettside
      IngenNettsideNaarTransporten
      FemhundreRammerHolderIkkeChromeTilbake
      TillatelserAvslaasStraks
      FaneMedAlertflomFlyttes)
  # The cases that time the chrome's answers run alone: beside other browsers started by a parallel ctest
  # they would measure the machine's load rather than the program.
  set_tests_properties(transport_e2e.KallflomFraNettsideHolderIkkeChromeTilbake
                       transport_e2e.FemhundreRammerHolderIkkeChromeTilbake PROPERTIES RUN_SERIAL TRUE)
endif()
