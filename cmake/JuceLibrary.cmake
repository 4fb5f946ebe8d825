# JUCE's modules compiled once, into one static library that everything else links.
find_package(JUCE 7.0.5 CONFIG REQUIRED)

set(KARVELON_JUCE_DEFINITIONS
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_STANDALONE_APPLICATION=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_USE_DARK_SPLASH_SCREEN=1
    JUCE_REPORT_APP_USAGE=0
    JUCE_SILENCE_XCODE_15_LINKER_WARNING=1
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    $<IF:$<CONFIG:Debug>,DEBUG=1 _DEBUG=1,NDEBUG=1>
)

find_package(PkgConfig REQUIRED)
pkg_check_modules(KARVELON_JUCE_SYSTEM REQUIRED IMPORTED_TARGET
    freetype2 libpng libjpeg zlib x11 xext xinerama xrandr alsa)
find_package(Threads REQUIRED)

# Makes a static library of JUCE's modules named `name`; further arguments are extra compile options
# (a sanitizer that must see inside JUCE, for instance).
function(karvelon_add_juce_library name)
    add_library(${name} STATIC)
    target_link_libraries(${name}
        PRIVATE
            juce::juce_core
            juce::juce_events
            juce::juce_data_structures
            juce::juce_graphics
            juce::juce_gui_basics
            juce::juce_gui_extra
            juce::juce_audio_basics
            juce::juce_audio_formats
            juce::juce_audio_processors
            juce::juce_audio_devices
            juce::juce_recommended_config_flags
    )
    target_compile_definitions(${name} PUBLIC ${KARVELON_JUCE_DEFINITIONS})
    target_compile_options(${name} PRIVATE -w ${ARGN})

    # Re-export what the module targets carry, so users see the same headers and settings.
    foreach(module IN ITEMS juce_core juce_events juce_data_structures juce_graphics juce_gui_basics
                            juce_gui_extra juce_audio_basics juce_audio_formats juce_audio_processors
                            juce_audio_devices)
        target_include_directories(${name} SYSTEM PUBLIC
            $<TARGET_PROPERTY:juce::${module},INTERFACE_INCLUDE_DIRECTORIES>)
        target_compile_definitions(${name} PUBLIC
            $<TARGET_PROPERTY:juce::${module},INTERFACE_COMPILE_DEFINITIONS>)
    endforeach()

    target_link_libraries(${name} PUBLIC PkgConfig::KARVELON_JUCE_SYSTEM Threads::Threads ${CMAKE_DL_LIBS} rt)
endfunction()

karvelon_add_juce_library(karvelon_juce)
