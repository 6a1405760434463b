# Every page of the browser's own interface in the real browser with its real content-security policy:
# the start (chrome page and new-tab page) and then each packed HTML page, whatever pages the build packs.
# One process, one engine, under its own X server.
if(TARGET tarvo_program AND TARGET tarvo_shell_qt AND TARGET tarvo_ui_assets)
  tarvo_add_e2e(own_pages_csp_e2e TIMEOUT 240 SOURCES ${CMAKE_CURRENT_LIST_DIR}/egne_sider_csp_e2e.cpp
    LIBS tarvo_program tarvo_shell_qt tarvo_ui_assets)
endif()
