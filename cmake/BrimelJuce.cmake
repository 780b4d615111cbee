# JUCE: Debian's installed 7.0.5 by default, or any JUCE source tree (JUCE 8 included).
set(BRIMEL_JUCE_DIR "" CACHE PATH "A JUCE source tree to build against instead of the installed JUCE")

if(BRIMEL_JUCE_DIR)
    add_subdirectory("${BRIMEL_JUCE_DIR}" "${CMAKE_BINARY_DIR}/juce" EXCLUDE_FROM_ALL)
else()
    find_package(JUCE 7.0.5 CONFIG REQUIRED)
endif()

# Debian's JUCE leaves out its bundled codecs: the system ones stand in.
find_package(ZLIB REQUIRED)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
