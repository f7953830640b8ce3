# Shared compiler settings for every target of the project.

function(takahe_set_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow)
    if(TAKAHE_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()

if(TAKAHE_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                        -fno-sanitize-recover=all)
    add_link_options(-fsanitize=address,undefined)
endif()
