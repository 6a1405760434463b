# Start-up as `run` takes it, with the Qt platform prepared before the program's state exists.
if(TARGET tarvo_program AND TARGET tarvo_shell_qt AND TARGET tarvo_ui_assets)
  tarvo_add_e2e(startup_e2e SOURCES ${CMAKE_CURRENT_LIST_DIR}/startup_e2e.cpp
    LIBS tarvo_program tarvo_shell_qt tarvo_ui_assets)
endif()
