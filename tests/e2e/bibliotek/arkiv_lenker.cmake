# The archive page's link rule in the real web engine, served as the build packs it, with a stand-in for the
# program behind the page API.
if(TARGET tarvo_ui_assets AND TARGET tarvo_shell_core)
  tarvo_add_e2e(arkiv_lenker_e2e TIMEOUT 120 SOURCES ${CMAKE_CURRENT_LIST_DIR}/arkiv_lenker_e2e.cpp
    LIBS tarvo_ui_assets tarvo_shell_core tarvo_kontekst Qt6::WebEngineCore Qt6::Widgets)
endif()
