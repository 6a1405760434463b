# A library that cannot open, end to end: the real browser on Qt WebEngine under Xvfb, started on a data
# folder whose two databases are not databases; the pages show the error where the user acts, and the
# folder and the start's lock and socket are the user's alone.
if(TARGET tarvo_program AND TARGET tarvo_shell_qt AND TARGET tarvo_ui_assets)
  find_package(Qt6 6.4 REQUIRED COMPONENTS Test)
  add_executable(bibliotek_feil_kjoring ${CMAKE_CURRENT_LIST_DIR}/bibliotek_feil_kjoring.cpp)
  target_include_directories(bibliotek_feil_kjoring PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(bibliotek_feil_kjoring PRIVATE tarvo_program tarvo_shell_qt tarvo_ui_assets Qt6::Gui
                        Qt6::Widgets Qt6::WebEngineWidgets Qt6::Test nlohmann_json::nlohmann_json)

  # The program runs under an X server of its own, started by the test.
  tarvo_add_e2e(bibliotek_feil_e2e NO_XVFB TIMEOUT 240 SOURCES ${CMAKE_CURRENT_LIST_DIR}/bibliotek_feil_e2e.cpp
    DEFINES TARVO_BIBLIOTEK_FEIL_KJORING="$<TARGET_FILE:bibliotek_feil_kjoring>"
    DEPENDS bibliotek_feil_kjoring)
endif()
