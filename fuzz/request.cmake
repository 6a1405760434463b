# fuzz_request: one request (URL, page URL, type) through Request::parse and Engine::check_request.
add_executable(fuzz_request ${CMAKE_CURRENT_LIST_DIR}/request.cpp)
target_link_libraries(fuzz_request PRIVATE tarvo_adblock)
target_compile_options(fuzz_request PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_options(fuzz_request PRIVATE -fsanitize=fuzzer,address,undefined)
set_target_properties(fuzz_request PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
