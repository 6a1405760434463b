# A page of 500 or 10,000 frames (half from 50 other sites, each of those with a blocked ad script) in the
# whole program (bygg_app over the bundled filter lists, its setup hook, the packed Context, the Qt backend)
# under Xvfb, beside a bare Qt WebEngine program loading the same page: the browser's main-thread timer
# lateness and its chrome's slowest answer are printed beside, and bound by, the bare program's timer
# lateness and its slowest round trip to a second page. Pages from 127.0.0.1, which is also the web engine's
# HTTP proxy for every other host. Each case is its own CTest test; both time the main thread, so they run
# alone, and the 10,000 frames take minutes to load.
if(TARGET tarvo_program AND TARGET tarvo_shell_qt AND TARGET tarvo_ui_assets)
  add_executable(bar_webengine ${CMAKE_CURRENT_LIST_DIR}/bar_webengine.cpp)
  target_link_libraries(bar_webengine PRIVATE Qt6::Widgets Qt6::WebEngineCore Qt6::WebEngineWidgets)

  tarvo_add_e2e(mange_rammer_e2e SOURCES ${CMAKE_CURRENT_LIST_DIR}/mange_rammer_e2e.cpp
    LIBS tarvo_program tarvo_shell_qt tarvo_ui_assets
    DEFINES TARVO_BAR_WEBENGINE="$<TARGET_FILE:bar_webengine>"
    DEPENDS bar_webengine
    TIMEOUT 3000
    SUITE MangeRammer CASES
      FemHundre
      Titusen)
  set_tests_properties(mange_rammer_e2e.FemHundre mange_rammer_e2e.Titusen PROPERTIES RUN_SERIAL TRUE)
endif()
