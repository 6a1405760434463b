# The pages' content-security policy in the real web engine (packer + local-origin server + Qt WebEngine).
tarvo_add_e2e(kontekst_csp_e2e SOURCES ${CMAKE_CURRENT_LIST_DIR}/kontekst_csp_e2e.cpp
  LIBS tarvo_asset_packer tarvo_shell_core tarvo_kontekst Qt6::WebEngineCore Qt6::Widgets)
