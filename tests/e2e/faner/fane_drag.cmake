# Moving and dragging tabs end to end: the whole program on the Qt backend, the X pointer driven through
# the X server (XTest, by xdotool), pages from 127.0.0.1. Two browser windows side by side need a screen
# wider than the fixture's default, so each case starts its own X server with a 2700 x 1100 screen, in a
# process of its own.
find_program(TARVO_XDOTOOL xdotool)
if(NOT TARVO_XDOTOOL)
  message(WARNING "xdotool not found (scripts/install-deps.sh installs it): the tab-drag end-to-end tests "
                  "are left out")
elseif(TARGET tarvo_program AND TARGET tarvo_shell_qt AND TARGET tarvo_ui_assets)
  add_executable(fane_drag_e2e ${CMAKE_CURRENT_LIST_DIR}/fane_drag_e2e.cpp)
  target_include_directories(fane_drag_e2e PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_definitions(fane_drag_e2e PRIVATE TARVO_XDOTOOL="${TARVO_XDOTOOL}")
  target_link_libraries(fane_drag_e2e PRIVATE tarvo_program tarvo_shell_qt tarvo_ui_assets PkgConfig::HTTPLIB
                        Threads::Threads GTest::gtest GTest::gtest_main)
  set(tester)
  foreach(tilfelle
      TilAnnetVindu
      RivAvPaaSideomraadet
      RivAvPaaSkrivebordet
      TilbakePaaEgenStripe
      PaaGruppepille
      LenkeMedEgetMaal
      FlyttTilNyttVinduFraMenyen
      NyFaneTilNyttVindu
      SideSomFlytterAdressenFlyttesOgRivesAvMensChromeSpor)
    add_test(NAME fane_drag_e2e.${tilfelle}
      COMMAND bash ${TARVO_EGEN_X} -s "-screen 0 2700x1100x24" $<TARGET_FILE:fane_drag_e2e>
              --gtest_filter=FaneDrag.${tilfelle})
    list(APPEND tester fane_drag_e2e.${tilfelle})
  endforeach()
  set_tests_properties(${tester} PROPERTIES LABELS e2e TIMEOUT 120
    ENVIRONMENT "QTWEBENGINE_DISABLE_SANDBOX=1;QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu")
endif()
