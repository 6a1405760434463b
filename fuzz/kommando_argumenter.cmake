# fuzz_kommando_argumenter: a command name and its JSON payload through the router's argument readers.
add_executable(fuzz_kommando_argumenter ${CMAKE_CURRENT_LIST_DIR}/kommando_argumenter.cpp)
target_link_libraries(fuzz_kommando_argumenter PRIVATE tarvo_program)
target_compile_options(fuzz_kommando_argumenter PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_options(fuzz_kommando_argumenter PRIVATE -fsanitize=fuzzer,address,undefined)
set_target_properties(fuzz_kommando_argumenter PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
