# fuzz_list_line: one filter-list line through the list reader (network, cosmetic and hosts-file lines).
add_executable(fuzz_list_line ${CMAKE_CURRENT_LIST_DIR}/list_line.cpp)
target_link_libraries(fuzz_list_line PRIVATE tarvo_adblock)
target_compile_options(fuzz_list_line PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_options(fuzz_list_line PRIVATE -fsanitize=fuzzer,address,undefined)
set_target_properties(fuzz_list_line PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
