# Downloads end to end: the real browser fetches throttled files from 127.0.0.1 into the user's download
# folder, and the downloads page pauses, resumes, cancels, removes, opens and reveals them.
if(TARGET tarvo_program AND TARGET tarvo_shell_qt AND TARGET tarvo_ui_assets)
  add_executable(download_kjoring ${CMAKE_CURRENT_LIST_DIR}/download_kjoring.cpp)
  target_include_directories(download_kjoring PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(download_kjoring PRIVATE tarvo_program tarvo_shell_qt tarvo_ui_assets PkgConfig::HTTPLIB)
  # Ctrl+J is pressed through the X server when xdotool is there (scripts/install-deps.sh installs it).
  find_program(TARVO_XDOTOOL xdotool)
  if(TARVO_XDOTOOL)
    target_compile_definitions(download_kjoring PRIVATE TARVO_XDOTOOL="${TARVO_XDOTOOL}")
  endif()

  # The program runs in a process of its own with a fresh HOME, under an X server of its own.
  tarvo_add_e2e(download_e2e NO_XVFB TIMEOUT 300 SOURCES ${CMAKE_CURRENT_LIST_DIR}/download_e2e.cpp
    DEFINES TARVO_DOWNLOAD_KJORING="$<TARGET_FILE:download_kjoring>"
    DEPENDS download_kjoring)
endif()

# The downloads page and the chrome's indicator in the real web engine, with a stand-in for the program.
if(TARGET tarvo_ui_assets AND TARGET tarvo_shell_core)
  tarvo_add_e2e(download_side_e2e TIMEOUT 240 SOURCES ${CMAKE_CURRENT_LIST_DIR}/download_side_e2e.cpp
    LIBS tarvo_ui_assets tarvo_shell_core tarvo_kontekst Qt6::WebEngineCore Qt6::Widgets)
endif()
