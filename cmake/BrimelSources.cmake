# Adds product sources to the `Brimel` library with the project's warnings as errors.
function(brimel_sources)
    set(files)
    foreach(file IN LISTS ARGN)
        list(APPEND files "${CMAKE_CURRENT_SOURCE_DIR}/${file}")
    endforeach()
    target_sources(Brimel PRIVATE ${files})
    set_source_files_properties(${files} TARGET_DIRECTORY Brimel
        PROPERTIES COMPILE_OPTIONS "${BRIMEL_WARNING_FLAGS}")
endfunction()

# Gives a target the headers and settings of the product library and links it.
function(brimel_use_product_library target)
    target_include_directories(${target} PRIVATE
        $<TARGET_PROPERTY:Brimel,INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} PRIVATE
        $<TARGET_PROPERTY:Brimel,COMPILE_DEFINITIONS>)
    target_link_libraries(${target} PRIVATE Brimel)
endfunction()

# A program with its own JUCE build with VST3 hosting, which loads the built modules from disk
# the way a DAW does (the host-level tests and the host benchmark).
function(brimel_vst3_host_program target)
    target_include_directories(${target} PRIVATE "${PROJECT_SOURCE_DIR}/tests")
    target_compile_definitions(${target} PRIVATE
        JUCE_PLUGINHOST_VST3=1
        JUCE_MODAL_LOOPS_PERMITTED=1
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_USE_FLAC=0
        JUCE_USE_OGGVORBIS=0
        BRIMEL_VST3_PATH="$<TARGET_GENEX_EVAL:Brimel_VST3,$<TARGET_PROPERTY:Brimel_VST3,JUCE_PLUGIN_ARTEFACT_FILE>>"
        ZAM_VST3_PATH="/usr/lib/vst3/ZamCompX2.vst3")
    target_link_libraries(${target} PRIVATE
        juce::juce_audio_processors
        juce::juce_audio_utils
        juce::juce_recommended_config_flags
        brimel_juce_codecs)
    add_dependencies(${target} Brimel_VST3)
endfunction()
