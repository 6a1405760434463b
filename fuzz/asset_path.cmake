# fuzz_asset_path: one request path through the asset server over the packed pages.
add_executable(fuzz_asset_path ${CMAKE_CURRENT_LIST_DIR}/asset_path.cpp)
target_link_libraries(fuzz_asset_path PRIVATE tarvo_shell_core tarvo_kontekst tarvo_ui_assets)
target_compile_options(fuzz_asset_path PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_options(fuzz_asset_path PRIVATE -fsanitize=fuzzer,address,undefined)
set_target_properties(fuzz_asset_path PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
