# Bookmarks end to end: the real browser on Qt WebEngine under Xvfb, a page with markup in its title served
# on 127.0.0.1, the group pills, the dropdown and menu popups and the bookmarks page driven as a user would.
if(TARGET tarvo_program AND TARGET tarvo_shell_qt AND TARGET tarvo_ui_assets)
  find_package(Qt6 6.4 REQUIRED COMPONENTS Test)
  add_executable(bokmerke_kjoring ${CMAKE_CURRENT_LIST_DIR}/bokmerke_kjoring.cpp)
  target_include_directories(bokmerke_kjoring PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(bokmerke_kjoring PRIVATE tarvo_program tarvo_shell_qt tarvo_ui_assets Qt6::Gui
                        Qt6::Widgets Qt6::WebEngineWidgets Qt6::Test nlohmann_json::nlohmann_json)

  # The program runs under an X server of its own, started by the test.
  tarvo_add_e2e(bokmerke_e2e NO_XVFB TIMEOUT 300 SOURCES ${CMAKE_CURRENT_LIST_DIR}/bokmerke_e2e.cpp
    DEFINES TARVO_BOKMERKE_KJORING="$<TARGET_FILE:bokmerke_kjoring>"
    DEPENDS bokmerke_kjoring)
endif()

# The three bookmark pages in the real web engine with a stand-in for the program behind the page API.
if(TARGET tarvo_ui_assets AND TARGET tarvo_shell_core)
  tarvo_add_e2e(bokmerke_sider_e2e TIMEOUT 240 SOURCES ${CMAKE_CURRENT_LIST_DIR}/bokmerke_sider_e2e.cpp
    LIBS tarvo_ui_assets tarvo_shell_core tarvo_kontekst Qt6::WebEngineCore Qt6::Widgets)
endif()
