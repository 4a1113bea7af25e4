# Run by `cmake --install` after the desktop files are in place (TESSILOR_DATADIR: the share
# folder): refreshes the MIME database, so that an archive is known by its first bytes at once
# instead of staying image/x-ilbm, the desktop entries' MIME cache and the icon cache, each
# with its tool when the tool is on PATH; a missing tool is left out (the README says what to run).
# A staged install (DESTDIR set, as cpack does) is left alone: a package refreshes these through
# the triggers of the packages that own the tools, and must not ship caches of its own.

if(NOT "$ENV{DESTDIR}" STREQUAL "")
    return()
endif()
if(IS_ABSOLUTE "${TESSILOR_DATADIR}")
    set(share "${TESSILOR_DATADIR}")
else()
    set(share "${CMAKE_INSTALL_PREFIX}/${TESSILOR_DATADIR}")
endif()

function(tessilor_refresh tool folder)
    # PATH only: the refresh must follow what the user has, never a tool found elsewhere.
    unset(program)
    find_program(program ${tool} PATHS ENV PATH NO_DEFAULT_PATH NO_CACHE)
    if(NOT program OR NOT IS_DIRECTORY "${folder}")
        return()
    endif()
    message(STATUS "Refreshing: ${folder} (${tool})")
    execute_process(COMMAND "${program}" ${ARGN} "${folder}"
        RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT status EQUAL 0)
        message(WARNING "${tool} ${folder} failed (${status}): ${output}")
    endif()
endfunction()

tessilor_refresh(update-mime-database "${share}/mime")
tessilor_refresh(update-desktop-database "${share}/applications" -q)
# -t: a hicolor folder under a user's prefix has no index.theme of its own.
tessilor_refresh(gtk-update-icon-cache "${share}/icons/hicolor" -q -t -f)
