# The history end to end in the real browser: visits recorded, the history page, the settings figures.
if(TARGET tarvo_program AND TARGET tarvo_shell_qt AND TARGET tarvo_ui_assets)
  add_executable(historikk_kjoring ${CMAKE_CURRENT_LIST_DIR}/historikk_kjoring.cpp)
  target_include_directories(historikk_kjoring PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(historikk_kjoring PRIVATE tarvo_program tarvo_shell_qt tarvo_ui_assets)

  # The program runs under an X server of its own, which the test starts with the screen size it needs.
  tarvo_add_e2e(historikk_e2e NO_XVFB TIMEOUT 300 SOURCES ${CMAKE_CURRENT_LIST_DIR}/historikk_e2e.cpp
    LIBS PkgConfig::SQLITE3
    DEFINES TARVO_HISTORIKK_KJORING="$<TARGET_FILE:historikk_kjoring>"
    DEPENDS historikk_kjoring)
endif()
