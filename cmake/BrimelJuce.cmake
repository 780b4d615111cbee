# JUCE: Debian's installed 7.0.5 by default, or any JUCE source tree (JUCE 8 included).
set(BRIMEL_JUCE_DIR "" CACHE PATH "A JUCE source tree to build against instead of the installed JUCE")

# What a target that compiles JUCE's core and graphics modules links besides them.
add_library(brimel_juce_codecs INTERFACE)

if(BRIMEL_JUCE_DIR)
    # A source tree compiles its own zlib, libpng and libjpeg into its modules.
    add_subdirectory("${BRIMEL_JUCE_DIR}" "${CMAKE_BINARY_DIR}/juce" EXCLUDE_FROM_ALL)
else()
    find_package(JUCE 7.0.5 CONFIG REQUIRED)

    # Debian's JUCE leaves out its bundled codecs: the system ones stand in.
    find_package(ZLIB REQUIRED)
    find_package(PNG REQUIRED)
    find_package(JPEG REQUIRED)
    target_link_libraries(brimel_juce_codecs INTERFACE ZLIB::ZLIB PNG::PNG JPEG::JPEG)
endif()
