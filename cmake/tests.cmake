# One GoogleTest executable linked against the plug-in's shared code.
enable_testing()
find_package(GTest REQUIRED)
include(GoogleTest)

file(GLOB T604_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/unit/*.cpp)
add_executable(t604_tests ${T604_TEST_SOURCES})
target_link_libraries(t604_tests PRIVATE T604ZLTTape GTest::gtest)
# The shared-code library links its JUCE modules privately; give the tests the same
# definitions and include paths so they see the identical configuration.
target_compile_definitions(t604_tests PRIVATE $<TARGET_PROPERTY:T604ZLTTape,COMPILE_DEFINITIONS>)
target_include_directories(t604_tests PRIVATE $<TARGET_PROPERTY:T604ZLTTape,INCLUDE_DIRECTORIES>)
# The sound-fingerprint tables are read from (and written to) the source tree.
target_compile_definitions(t604_tests PRIVATE T604_FINGERPRINT_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/unit/fingerprints")
set_target_properties(t604_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

gtest_discover_tests(t604_tests
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    DISCOVERY_TIMEOUT 120
    # No X server: keeps JUCE from attaching to a display that another test may close.
    PROPERTIES LABELS unit TIMEOUT 600 ENVIRONMENT "DISPLAY=:1023")
