# fuzz_cosmetic_lookup: one page address through the cosmetic lookup of the engine built from the bundled lists.
add_executable(fuzz_cosmetic_lookup ${CMAKE_CURRENT_LIST_DIR}/cosmetic_lookup.cpp)
target_link_libraries(fuzz_cosmetic_lookup PRIVATE tarvo_program)
target_compile_options(fuzz_cosmetic_lookup PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_options(fuzz_cosmetic_lookup PRIVATE -fsanitize=fuzzer,address,undefined)
set_target_properties(fuzz_cosmetic_lookup PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
