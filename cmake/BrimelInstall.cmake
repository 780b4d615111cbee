# `cmake --install` copies the modules into the user's plug-in folders under the prefix
# (the install script passes $HOME): .vst3 and .clap, where Linux hosts look for them.
get_target_property(brimel_vst3_file Brimel_VST3 JUCE_PLUGIN_ARTEFACT_FILE)
install(DIRECTORY "${brimel_vst3_file}" DESTINATION .vst3 USE_SOURCE_PERMISSIONS)

if(TARGET Brimel_CLAP)
    install(FILES "$<TARGET_FILE:Brimel_CLAP>" DESTINATION .clap)
endif()
