# Shared compiler settings for every target of the project, and the one way a library of a
# folder is declared.

function(takahe_set_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow)
    if(TAKAHE_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
    if(TAKAHE_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        # GCC's flow analysis sees uninitialised members inside the standard library's own
        # std::function and std::regex once the sanitizers rewrite the code.
        target_compile_options(${target} PRIVATE -Wno-maybe-uninitialized)
    endif()
endfunction()

# takahe_add_library(<name> <sources>...): a static library of the folder that calls it. Its
# headers are found as "<folder>/<file>.h" through a folder of the build that holds only a link
# to this folder, so a library sees the headers of its own folder and of what it links, never
# the whole tree: an include of a layer it does not use does not compile.
function(takahe_add_library name)
    get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
    set(exposed ${CMAKE_BINARY_DIR}/include/${folder})
    if(NOT EXISTS ${exposed}/${folder})
        file(MAKE_DIRECTORY ${exposed})
        file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${exposed}/${folder} SYMBOLIC)
    endif()
    add_library(${name} STATIC ${ARGN})
    target_include_directories(${name} PUBLIC ${exposed})
    takahe_set_warnings(${name})
endfunction()

if(TAKAHE_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                        -fno-sanitize-recover=all)
    add_link_options(-fsanitize=address,undefined)
endif()

# Fuzzing instruments the whole core (coverage for libFuzzer plus the sanitizers); the fuzz
# targets themselves link the libFuzzer driver. Needs clang.
if(TAKAHE_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "TAKAHE_FUZZ needs clang: configure with CXX=clang++")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()
