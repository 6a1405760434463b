# The foundations end to end: the program's start-up, router and packed Context on the Qt backend under
# Xvfb, with pages from 127.0.0.1. Each case runs the program in a child process of its own; each is its own
# CTest test under its own X server.
if(TARGET tarvo_program AND TARGET tarvo_shell_qt AND TARGET tarvo_ui_assets AND TARGET tarvo_asset_packer)
  tarvo_add_e2e(foundation_e2e SOURCES ${CMAKE_CURRENT_LIST_DIR}/foundation_e2e.cpp
    LIBS tarvo_program tarvo_shell_qt tarvo_ui_assets tarvo_asset_packer
    DEFINES TARVO_FOUNDATION_FIXTURE="${CMAKE_CURRENT_LIST_DIR}/foundation_fixture" TIMEOUT 200
    SUITE Grunnmur CASES
      LokaleSiderFaarVersjonen
      FjernSideITabbenAvvises
      BareChromeLytterOgFaarChromeHendelser
      FjernSideNaarIkkeDeLokaleSidene)
endif()
