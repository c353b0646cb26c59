# Sanitizer builds with clang: -DT604_SANITIZER=address (with undefined), thread or realtime.
# Debug info and -O1, no LTO, applied to every target of the build. tools/sanitize.sh
# configures one (build-san-<mode>) and runs the tests under it.
set(T604_SANITIZER "" CACHE STRING "Sanitizer build: address, thread or realtime (clang only)")

# JUCE 7.0.5's AudioPluginInstance declares a constructor template that recent clang rejects
# although nothing instantiates it; with clang, template bodies are parsed when instantiated.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    string(APPEND CMAKE_CXX_FLAGS " -fdelayed-template-parsing")
endif()

if(NOT T604_SANITIZER)
    return()
endif()

if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "T604_SANITIZER needs clang (tools/sanitize.sh uses clang++-22)")
endif()

if(T604_SANITIZER STREQUAL "address")
    # Pointer overflow stays recoverable so tools/ubsan.supp can name the one inside JUCE;
    # tools/sanitize.sh still stops at any finding that is not suppressed.
    set(t604_sanitizer_flags "-fsanitize=address,undefined -fno-sanitize-recover=all -fsanitize-recover=pointer-overflow")
elseif(T604_SANITIZER STREQUAL "thread")
    set(t604_sanitizer_flags "-fsanitize=thread")
elseif(T604_SANITIZER STREQUAL "realtime")
    # Also turns on T604_NONBLOCKING (processor/RealtimeSafety.h) through __has_feature.
    set(t604_sanitizer_flags "-fsanitize=realtime")
else()
    message(FATAL_ERROR "T604_SANITIZER must be address, thread or realtime, not '${T604_SANITIZER}'")
endif()

# Release builds get JUCE's LTO and -O3; the sanitizer build uses its own configuration.
if(NOT CMAKE_BUILD_TYPE STREQUAL "RelWithDebInfo")
    message(FATAL_ERROR "Sanitizer builds use CMAKE_BUILD_TYPE=RelWithDebInfo (tools/sanitize.sh sets it)")
endif()

set(CMAKE_INTERPROCEDURAL_OPTIMIZATION OFF)
set(CMAKE_C_FLAGS_RELWITHDEBINFO "-O1 -g -DNDEBUG")
set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-O1 -g -DNDEBUG")
string(APPEND CMAKE_C_FLAGS " ${t604_sanitizer_flags} -fno-omit-frame-pointer")
string(APPEND CMAKE_CXX_FLAGS " ${t604_sanitizer_flags} -fno-omit-frame-pointer")
foreach(kind EXE SHARED MODULE)
    string(APPEND CMAKE_${kind}_LINKER_FLAGS " ${t604_sanitizer_flags}")
endforeach()

message(STATUS "Sanitizer build: ${T604_SANITIZER} (${t604_sanitizer_flags})")

# The plug-in module leaves the sanitizer runtime to the program that loads it (t604host or a
# host built with the same sanitizer), so it may not insist on resolving every symbol itself.
if(TARGET T604ZLTTape_VST3)
    target_link_options(T604ZLTTape_VST3 PRIVATE "LINKER:-z,undefs")
endif()
