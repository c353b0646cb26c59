# Console host: loads the built VST3 bundle the way a DAW does (info, parameters, state,
# processing, editor snapshots, offline rendering), plus the host tests that drive it.
find_package(X11 REQUIRED)

file(GLOB T604_HOST_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tools/T604Host/*.cpp)
add_executable(t604host ${T604_HOST_SOURCES})
target_include_directories(t604host PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_definitions(t604host PRIVATE
    JUCE_PLUGINHOST_VST3=1
    JUCE_PLUGINHOST_VST=0
    JUCE_PLUGINHOST_LADSPA=0
    JUCE_PLUGINHOST_LV2=0
    JUCE_STANDALONE_APPLICATION=1
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_USE_MP3AUDIOFORMAT=0
    JUCE_USE_LAME_AUDIO_FORMAT=0
    JUCE_USE_WINDOWS_MEDIA_FORMAT=0
    JUCE_INCLUDE_ZLIB_CODE=0
    JUCE_INCLUDE_PNGLIB_CODE=0
    JUCE_INCLUDE_JPEGLIB_CODE=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0)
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
