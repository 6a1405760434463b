# The keyboard shortcuts end to end: the program on the Qt backend under Xvfb, keys pressed through the X
# server (XTest, by xdotool), pages from 127.0.0.1. Each case runs the program in a child process of its
# own; each shortcut is one CTest test, pressed once in a page and once in the chrome, under its own X server.
find_program(TARVO_XDOTOOL xdotool)
if(NOT TARVO_XDOTOOL)
  message(WARNING "xdotool not found (scripts/install-deps.sh installs it): the keyboard-shortcut "
                  "end-to-end tests are left out")
elseif(TARGET tarvo_program AND TARGET tarvo_shell_qt AND TARGET tarvo_ui_assets)
  tarvo_add_e2e(keys_e2e SOURCES ${CMAKE_CURRENT_LIST_DIR}/keys_snarveier_e2e.cpp
    LIBS tarvo_program tarvo_shell_qt tarvo_ui_assets TIMEOUT 300
    DEFINES TARVO_XDOTOOL="${TARVO_XDOTOOL}"
    FILTERS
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
endif()
