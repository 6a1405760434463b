# The keyboard shortcuts end to end: the program on the Qt backend under Xvfb, keys pressed through the X
# server (XTest, by xdotool), pages from 127.0.0.1. Each case runs the program in a child process of its
# own; each shortcut is one CTest test, pressed once in a page and once in the chrome, under its own X server.
find_program(TARVO_XDOTOOL xdotool)
if(NOT TARVO_XDOTOOL)
  message(WARNING "xdotool not found (scripts/install-deps.sh installs it): the keyboard-shortcut "
                  "end-to-end tests are left out")
elseif(TARGET tarvo_program AND TARGET tarvo_shell_qt AND TARGET tarvo_ui_assets)
  add_executable(keys_snarveier_e2e ${CMAKE_CURRENT_LIST_DIR}/keys_snarveier.cpp)
  target_include_directories(keys_snarveier_e2e PRIVATE ${PROJECT_SOURCE_DIR} ${HTTPLIB_INCLUDE_DIR})
  target_compile_definitions(keys_snarveier_e2e PRIVATE TARVO_XDOTOOL="${TARVO_XDOTOOL}")
  target_link_libraries(keys_snarveier_e2e PRIVATE tarvo_program tarvo_shell_qt tarvo_ui_assets cpp-httplib
    GTest::gtest GTest::gtest_main)
  foreach(filter
      Fokus/Snarveier.CtrlTAapnerNyFane/*
      Fokus/Snarveier.CtrlWLukkerAktivFane/*
      Fokus/Snarveier.CtrlShiftTGjenaapnerLukketFane/*
      Fokus/Snarveier.CtrlLFokusererAdressefeltet/*
      Fokus/Snarveier.CtrlTallBytterFane/*
      Ikke.BokstaverIEtFeltNaarSiden
      Raskt.CtrlTUtenPause
      Raskt.BokstaverRettEtterSnarvei
      Raskt.CtrlTHoldtNede
      Ikke.AndreKombinasjonerNaarSiden)
    string(REGEX REPLACE "^Fokus/|/\\*$" "" navn "${filter}")
    add_test(NAME keys_e2e.${navn} COMMAND xvfb-run -a $<TARGET_FILE:keys_snarveier_e2e> --gtest_filter=${filter})
    set_tests_properties(keys_e2e.${navn} PROPERTIES LABELS e2e TIMEOUT 90
      ENVIRONMENT "QTWEBENGINE_DISABLE_SANDBOX=1;QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu")
  endforeach()
endif()
