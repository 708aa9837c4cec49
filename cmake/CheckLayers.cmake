# The layers of client/: every #include "..." of a folder names its own folder or a folder of a lower
# layer, never one beside it or above it. Run: cmake -DSOURCE_DIR=<repo> -P cmake/CheckLayers.cmake; it
# lists each include that breaks the rule and fails, or says how many it checked.
#
# Layers, lowest first (a folder's subfolders, such as network/gui, belong to it):
set(XEMO_LAYERS
    "platform"
    "foundation"
    "marketdata|controls"
    "network|formula"
    "views"
    "quotelist"
    "mainframe|chart"
    "options"
    "info|trading/connection"
    "trading/orders"
    "app")

if(NOT SOURCE_DIR)
    message(FATAL_ERROR "SOURCE_DIR is not set")
endif()
set(client "${SOURCE_DIR}/client")

# The layer of each folder.
set(level 0)
set(folders)
foreach(layer IN LISTS XEMO_LAYERS)
    string(REPLACE "|" ";" members "${layer}")
    foreach(folder IN LISTS members)
        set(layer_of_${folder} ${level})
        list(APPEND folders ${folder})
    endforeach()
    math(EXPR level "${level} + 1")
endforeach()

# The folder of a path below client/ (empty when it is in none of the layers).
function(folder_of path out)
    set(found "")
    foreach(folder IN LISTS folders)
        string(LENGTH "${folder}/" n)
        string(SUBSTRING "${path}" 0 ${n} head)
        if(head STREQUAL "${folder}/")
            string(LENGTH "${found}" m)
            string(LENGTH "${folder}" k)
            if(k GREATER m)
                set(found ${folder})
            endif()
        endif()
    endforeach()
    set(${out} "${found}" PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE sources RELATIVE "${client}" "${client}/*.h" "${client}/*.cpp")
set(errors)
set(checked 0)
foreach(source IN LISTS sources)
    folder_of("${source}" from)
    if(from STREQUAL "")
        list(APPEND errors "client/${source}: in no layer")
        continue()
    endif()
    get_filename_component(dir "${source}" DIRECTORY)
    file(STRINGS "${client}/${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS lines)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" name "${line}")
        # As the compiler finds it: beside the file first, then from client/.
        if(EXISTS "${client}/${dir}/${name}")
            get_filename_component(target "${client}/${dir}/${name}" ABSOLUTE)
        elseif(EXISTS "${client}/${name}")
            get_filename_component(target "${client}/${name}" ABSOLUTE)
        else()
            continue()
        endif()
        file(RELATIVE_PATH target "${client}" "${target}")
        if(target MATCHES "^\\.\\./")
            list(APPEND errors "client/${source}: includes ${name}, outside client/")
            continue()
        endif()
        math(EXPR checked "${checked} + 1")
        folder_of("${target}" to)
        if(to STREQUAL from OR to STREQUAL "")
            continue()
        endif()
        if(NOT layer_of_${to} LESS layer_of_${from})
            list(APPEND errors "client/${source}: includes ${name} (${from} may not include ${to})")
        endif()
    endforeach()
endforeach()

if(errors)
    list(JOIN errors "\n" text)
    message(FATAL_ERROR "Includes against the layers:\n${text}")
endif()
list(LENGTH sources files)
message(STATUS "Layers: ${checked} includes of ${files} files of client/ checked, none against the layers")
