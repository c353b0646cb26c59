# libFuzzer targets for the state and preset readers, built by tools/fuzz.sh in build-fuzz:
# -DT604_FUZZ=ON with clang (CMAKE_BUILD_TYPE=RelWithDebInfo). The shared code and the targets
# get AddressSanitizer, UndefinedBehaviorSanitizer and the fuzzer's coverage instrumentation.
option(T604_FUZZ "Build the libFuzzer targets (clang only)" OFF)
if(NOT T604_FUZZ)
    return()
endif()

if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "T604_FUZZ needs clang (tools/fuzz.sh uses clang++-22)")
endif()
if(NOT CMAKE_BUILD_TYPE STREQUAL "RelWithDebInfo")
    message(FATAL_ERROR "Fuzz builds use CMAKE_BUILD_TYPE=RelWithDebInfo (tools/fuzz.sh sets it)")
endif()

# cmake/sanitizers.cmake (included first) already gives every clang build the JUCE 7.0.5
# template work-around.
set(CMAKE_C_FLAGS_RELWITHDEBINFO "-O1 -g -DNDEBUG")
set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-O1 -g -DNDEBUG")

set(T604_FUZZ_SANITIZERS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
target_compile_options(T604ZLTTape PRIVATE ${T604_FUZZ_SANITIZERS} -fsanitize=fuzzer-no-link)

set(T604_FUZZ_DIR ${CMAKE_CURRENT_SOURCE_DIR}/tools/Fuzz)

function(t604_fuzz_executable name)
    add_executable(${name} ${ARGN})
    target_link_libraries(${name} PRIVATE T604ZLTTape)
    # The shared code links its JUCE modules privately; same definitions and paths as it.
    target_compile_definitions(${name} PRIVATE $<TARGET_PROPERTY:T604ZLTTape,COMPILE_DEFINITIONS>)
    target_include_directories(${name} PRIVATE $<TARGET_PROPERTY:T604ZLTTape,INCLUDE_DIRECTORIES>)
    target_compile_options(${name} PRIVATE ${T604_FUZZ_SANITIZERS})
    target_link_options(${name} PRIVATE ${T604_FUZZ_SANITIZERS})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
endfunction()

set(T604_FUZZ_TARGETS)
foreach(pair "state;StateFuzzTarget" "state_text;StateTextFuzzTarget" "preset_file;PresetFileFuzzTarget")
    list(GET pair 0 target)
    list(GET pair 1 source)
    t604_fuzz_executable(t604_fuzz_${target} ${T604_FUZZ_DIR}/${source}.cpp ${T604_FUZZ_DIR}/FuzzHarness.cpp)
    target_compile_options(t604_fuzz_${target} PRIVATE -fsanitize=fuzzer-no-link)
    target_link_options(t604_fuzz_${target} PRIVATE -fsanitize=fuzzer)
    list(APPEND T604_FUZZ_TARGETS t604_fuzz_${target})
endforeach()

# Writes the seed corpora from states and presets saved by the plug-in's own code.
t604_fuzz_executable(t604_fuzz_seeds ${T604_FUZZ_DIR}/SeedCorpusWriter.cpp)
target_link_options(t604_fuzz_seeds PRIVATE -fsanitize=fuzzer-no-link)

add_custom_target(t604_fuzz DEPENDS ${T604_FUZZ_TARGETS} t604_fuzz_seeds)
