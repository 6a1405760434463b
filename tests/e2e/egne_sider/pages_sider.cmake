# The settings and menu pages in the real web engine, served as the build packs them, with a stand-in for
# the program behind the page API.
if(TARGET tarvo_ui_assets AND TARGET tarvo_shell_core)
  # One process, one engine: the cases run in order under one X server.
  tarvo_add_e2e(pages_sider_e2e TIMEOUT 240 SOURCES ${CMAKE_CURRENT_LIST_DIR}/pages_sider_e2e.cpp
    LIBS tarvo_ui_assets tarvo_shell_core tarvo_kontekst Qt6::WebEngineCore Qt6::Widgets)
endif()
