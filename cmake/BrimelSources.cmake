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
