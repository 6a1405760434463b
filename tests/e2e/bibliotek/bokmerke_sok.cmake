# The bookmark search over a large library end to end: the real browser on Qt WebEngine under Xvfb, with
# 5,000 bookmarks of 20 KB snapshots in its folder; the bookmarks page's first drawing is measured, and a
# one-letter search runs while the chrome keeps answering, then a newer search supersedes an older one.
if(TARGET tarvo_program AND TARGET tarvo_shell_qt AND TARGET tarvo_ui_assets)
  add_executable(bokmerke_sok_kjoring ${CMAKE_CURRENT_LIST_DIR}/bokmerke_sok_kjoring.cpp)
  target_include_directories(bokmerke_sok_kjoring PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(bokmerke_sok_kjoring PRIVATE tarvo_program tarvo_shell_qt tarvo_ui_assets
                        nlohmann_json::nlohmann_json)

  tarvo_add_e2e(bokmerke_sok_e2e NO_XVFB TIMEOUT 600 SOURCES ${CMAKE_CURRENT_LIST_DIR}/bokmerke_sok_e2e.cpp
    DEFINES TARVO_BOKMERKE_SOK_KJORING="$<TARGET_FILE:bokmerke_sok_kjoring>"
    DEPENDS bokmerke_sok_kjoring)
endif()
