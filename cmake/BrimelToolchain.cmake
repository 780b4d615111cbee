# Compiler settings shared by every target of the project.

# Keep results independent of whether the compiler fuses multiply-adds.
add_compile_options(-ffp-contract=off)

# Every test program links the whole product and framework: uncompressed, their debug information
# fills many gigabytes per build, more than a build machine's disk may have to spare.
add_compile_options($<$<CONFIG:Debug,RelWithDebInfo>:-gz>)
add_link_options($<$<CONFIG:Debug,RelWithDebInfo>:-gz>)

if(BRIMEL_SANITIZE)
    add_compile_options(-fsanitize=${BRIMEL_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
    add_link_options(-fsanitize=${BRIMEL_SANITIZE})
endif()

find_program(BRIMEL_CCACHE ccache)
if(BRIMEL_CCACHE)
    set(CMAKE_C_COMPILER_LAUNCHER "${BRIMEL_CCACHE}")
    set(CMAKE_CXX_COMPILER_LAUNCHER "${BRIMEL_CCACHE}")
endif()

# Warnings that our own sources must compile without; JUCE's module sources are left alone.
set(BRIMEL_WARNING_FLAGS
    -Wall -Wextra -Werror -Wshadow-all -Wno-shadow-field-in-constructor
    -Wnon-virtual-dtor -Wcast-align -Wunused -Woverloaded-virtual -Wreorder
    -Wsign-compare -Wzero-as-null-pointer-constant -Wredundant-decls)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    list(REMOVE_ITEM BRIMEL_WARNING_FLAGS -Wshadow-all -Wno-shadow-field-in-constructor)
    list(APPEND BRIMEL_WARNING_FLAGS -Wshadow)
endif()
