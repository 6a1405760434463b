# What verifying an update costs in time and memory: the update facility against libcurl alone, over HTTPS
# on 127.0.0.1.
if(TARGET tarvo_shell)
  add_executable(update_bench ${CMAKE_CURRENT_LIST_DIR}/update_bench.cpp)
  target_include_directories(update_bench PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(update_bench PRIVATE tarvo_shell PkgConfig::HTTPLIB PkgConfig::CURL)
endif()
