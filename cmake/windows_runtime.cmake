# What the Windows build of the desktop program needs beside tessilor.exe to run from its own
# folder, as Windows looks for DLLs there and Qt for its plugins in the folders below it: the Qt
# DLLs it links, the plugins it loads (the windows and offscreen platforms, the Windows style, the
# icon, JPEG and GIF readers), mingw-w64's runtime DLLs (which Qt's DLLs link), and DejaVu Sans,
# the program's own font, which Windows lacks (fonts/, read by main.cpp at start).
#
# The program and the tests find it in the build folder when they run under wine; the install
# rules put the same files beside the installed tessilor.exe (scripts/package-windows packs them).

set(TESSILOR_WINDOWS_QT_TARGETS Qt6::Core Qt6::Gui Qt6::Widgets)
set(TESSILOR_WINDOWS_PLUGINS
    platforms Qt6::QWindowsIntegrationPlugin
    platforms Qt6::QOffscreenIntegrationPlugin
    styles Qt6::QWindowsVistaStylePlugin
    imageformats Qt6::QICOPlugin
    imageformats Qt6::QJpegPlugin
    imageformats Qt6::QGifPlugin)

# The compiler's own runtime, which Qt's DLLs were linked with (the project's programs link it
# statically).
set(TESSILOR_WINDOWS_RUNTIME_DLLS)
if(MINGW)
    foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
        execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
            OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE)
        if(NOT IS_ABSOLUTE "${found}" OR NOT EXISTS "${found}")
            message(FATAL_ERROR "${CMAKE_CXX_COMPILER} does not know where ${dll} is")
        endif()
        file(REAL_PATH "${found}" found)
        list(APPEND TESSILOR_WINDOWS_RUNTIME_DLLS "${found}")
    endforeach()
endif()

# Debian's fonts-dejavu-core; the license allows shipping the fonts with a program.
set(TESSILOR_WINDOWS_FONT_DIR /usr/share/fonts/truetype/dejavu CACHE PATH
    "Where DejaVuSans.ttf and DejaVuSans-Bold.ttf are read from for the Windows build")
set(TESSILOR_WINDOWS_FONTS
    ${TESSILOR_WINDOWS_FONT_DIR}/DejaVuSans.ttf
    ${TESSILOR_WINDOWS_FONT_DIR}/DejaVuSans-Bold.ttf)
foreach(font IN LISTS TESSILOR_WINDOWS_FONTS)
    if(NOT EXISTS ${font})
        if(CMAKE_CROSSCOMPILING)
            message(FATAL_ERROR "${font} is missing: install Debian's fonts-dejavu-core")
        endif()
        # A build on Windows itself: the program falls back to the system's font.
        message(WARNING "${font} is missing: set TESSILOR_WINDOWS_FONT_DIR to DejaVu's folder")
        set(TESSILOR_WINDOWS_FONTS)
        break()
    endif()
endforeach()

# tessilor_windows_runtime(TARGET FOLDER [QT_DLLS...]) makes a target that copies all of it into
# FOLDER, where TARGET then finds it when it runs from the build folder; TARGET depends on it.
function(tessilor_windows_runtime target dir)
    set(dlls ${TESSILOR_WINDOWS_RUNTIME_DLLS})
    foreach(qt IN LISTS TESSILOR_WINDOWS_QT_TARGETS ARGN)
        list(APPEND dlls $<TARGET_FILE:${qt}>)
    endforeach()
    set(commands COMMAND ${CMAKE_COMMAND} -E copy_if_different ${dlls} ${dir})
    if(TESSILOR_WINDOWS_FONTS)
        list(APPEND commands COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}/fonts
            COMMAND ${CMAKE_COMMAND} -E copy_if_different ${TESSILOR_WINDOWS_FONTS} ${dir}/fonts)
    endif()
    set(plugins ${TESSILOR_WINDOWS_PLUGINS})
    while(plugins)
        list(POP_FRONT plugins folder plugin)
        list(APPEND commands
            COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}/${folder}
            COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:${plugin}> ${dir}/${folder})
    endwhile()
    add_custom_target(${target}_windows_runtime ${commands} VERBATIM)
    add_dependencies(${target} ${target}_windows_runtime)
endfunction()

function(tessilor_install_windows_runtime)
    set(dlls ${TESSILOR_WINDOWS_RUNTIME_DLLS})
    foreach(qt IN LISTS TESSILOR_WINDOWS_QT_TARGETS)
        list(APPEND dlls $<TARGET_FILE:${qt}>)
    endforeach()
    install(FILES ${dlls} DESTINATION ${CMAKE_INSTALL_BINDIR})
    if(TESSILOR_WINDOWS_FONTS)
        install(FILES ${TESSILOR_WINDOWS_FONTS} DESTINATION ${CMAKE_INSTALL_BINDIR}/fonts)
    endif()
    set(plugins ${TESSILOR_WINDOWS_PLUGINS})
    while(plugins)
        list(POP_FRONT plugins folder plugin)
        install(FILES $<TARGET_FILE:${plugin}> DESTINATION ${CMAKE_INSTALL_BINDIR}/${folder})
    endwhile()
endfunction()

# The program's icon (Explorer, the task bar, the file association) and its version, as Windows
# reads them from the executable's resources.
enable_language(RC)
function(tessilor_windows_resources target)
    string(REPLACE "." "," numbers "${PROJECT_VERSION}.0.0")
    file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/generated/${target}.rc @ONLY CONTENT [[
// Written by CMake from cmake/windows_runtime.cmake.
#include <winver.h>
1 ICON "@PROJECT_SOURCE_DIR@/data/windows/tessilor.ico"
VS_VERSION_INFO VERSIONINFO
FILEVERSION @numbers@
PRODUCTVERSION @numbers@
FILEOS VOS_NT_WINDOWS32
FILETYPE VFT_APP
BEGIN
    BLOCK "StringFileInfo"
    BEGIN
        BLOCK "040904B0"
        BEGIN
            VALUE "CompanyName", "Tessilor"
            VALUE "FileDescription", "Tessilor, the editor of Kelmies object archives"
            VALUE "FileVersion", "@PROJECT_VERSION@"
            VALUE "InternalName", "@target@"
            VALUE "LegalCopyright", "MIT license"
            VALUE "OriginalFilename", "@target@.exe"
            VALUE "ProductName", "Tessilor"
            VALUE "ProductVersion", "@PROJECT_VERSION@"
        END
    END
    BLOCK "VarFileInfo"
    BEGIN
        VALUE "Translation", 0x409, 1200
    END
END
]])
    target_sources(${target} PRIVATE ${PROJECT_BINARY_DIR}/generated/${target}.rc)
endfunction()
