# Speed benchmark of the processor, linked against the shared code (built, never run by CTest).
find_package(benchmark QUIET)
if(NOT benchmark_FOUND)
    message(STATUS "Google Benchmark not found: t604_benchmark is not built")
    return()
endif()

file(GLOB T604_BENCHMARK_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tools/T604Benchmark/*.cpp)
add_executable(t604_benchmark ${T604_BENCHMARK_SOURCES})
target_link_libraries(t604_benchmark PRIVATE T604ZLTTape benchmark::benchmark)
# Same definitions and include paths as the shared code, which links its JUCE modules privately.
target_compile_definitions(t604_benchmark PRIVATE $<TARGET_PROPERTY:T604ZLTTape,COMPILE_DEFINITIONS>)
target_include_directories(t604_benchmark PRIVATE $<TARGET_PROPERTY:T604ZLTTape,INCLUDE_DIRECTORIES>)
set_target_properties(t604_benchmark PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
