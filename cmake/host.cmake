# Console host: loads the built VST3 bundle the way a DAW does (info, parameters, state,
# processing, editor snapshots, offline rendering), plus the host tests that drive it.
find_package(X11 REQUIRED)

file(GLOB T604_HOST_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tools/T604Host/*.cpp)
# The host knows the plug-in's parameter ids so it can show them; it still matches each
# against the ids the bundle itself reports.
add_executable(t604host ${T604_HOST_SOURCES} ${CMAKE_CURRENT_SOURCE_DIR}/processor/ParameterIds.cpp)
target_include_directories(t604host PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_definitions(t604host PRIVATE
    JUCE_PLUGINHOST_VST3=1
    JUCE_PLUGINHOST_VST=0
    JUCE_PLUGINHOST_LADSPA=0
    JUCE_PLUGINHOST_LV2=0
    JUCE_STANDALONE_APPLICATION=1
    JUCE_MODAL_LOOPS_PERMITTED=1
    ${T604_JUCE_CONFIG})
target_link_libraries(t604host PRIVATE
    juce::juce_audio_processors
    juce::juce_audio_formats
    juce::juce_gui_basics
    PkgConfig::ZLIB_PC png jpeg
    X11::X11
    juce::juce_recommended_config_flags)
set_target_properties(t604host PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
add_dependencies(t604host T604ZLTTape_VST3)

# Host tests run against the freshly built bundle.
enable_testing()
set(T604_BUNDLE "${CMAKE_BINARY_DIR}/T604ZLTTape_artefacts/$<CONFIG>/VST3/T604 ZLT Tape.vst3")
file(GLOB T604_HOST_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/host/test_*.sh)
foreach(script ${T604_HOST_TESTS})
    get_filename_component(name ${script} NAME_WE)
    string(REGEX REPLACE "^test_" "host_" name ${name})
    add_test(NAME ${name} COMMAND bash ${script} $<TARGET_FILE:t604host> ${T604_BUNDLE})
    set_tests_properties(${name} PROPERTIES LABELS host TIMEOUT 60 SKIP_RETURN_CODE 77)
endforeach()
