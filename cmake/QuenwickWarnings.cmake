# Warning flags for the project's own targets only; a parent project's targets are left alone.
add_library(quenwick_warnings INTERFACE)
if(MSVC)
    target_compile_options(quenwick_warnings INTERFACE /W4 $<$<BOOL:${QUENWICK_WERROR}>:/WX>)
else()
    target_compile_options(quenwick_warnings INTERFACE -Wall -Wextra -Wpedantic
                                                       $<$<BOOL:${QUENWICK_WERROR}>:-Werror>)
    # g++ 12, optimising, takes `"text" + std::string` for an overlapping copy (GCC bug 105651),
    # which -Werror would turn into a failed release build.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
       AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
        target_compile_options(quenwick_warnings INTERFACE -Wno-restrict)
    endif()
endif()

# Applies the project's warnings and language level to a target of ours.
function(quenwick_target target)
    target_link_libraries(${target} PRIVATE $<BUILD_INTERFACE:quenwick_warnings>)
    target_compile_features(${target} PUBLIC cxx_std_20)
endfunction()
