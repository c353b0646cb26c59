# Two processes sharing one preset folder: a CTest test on its own small program.
file(GLOB T604_PRESET_STRESS_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tools/PresetStress/*.cpp)
add_executable(t604_preset_stress ${T604_PRESET_STRESS_SOURCES})
target_link_libraries(t604_preset_stress PRIVATE T604ZLTTape)
# Same definitions and include paths as the shared code, which links its JUCE modules privately.
target_compile_definitions(t604_preset_stress PRIVATE $<TARGET_PROPERTY:T604ZLTTape,COMPILE_DEFINITIONS>)
target_include_directories(t604_preset_stress PRIVATE $<TARGET_PROPERTY:T604ZLTTape,INCLUDE_DIRECTORIES>)
set_target_properties(t604_preset_stress PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

enable_testing()
add_test(NAME preset_two_processes COMMAND t604_preset_stress 3)
# No X server: the preset bar is never shown.
set_tests_properties(preset_two_processes PROPERTIES LABELS unit TIMEOUT 120 ENVIRONMENT "DISPLAY=:1023")
