# Small helpers so that each folder's CMakeLists stays one target of a few lines, and so that
# adding a source or test file needs no edit of a shared list.

# quorvi_glob_sources(<out-var> <dir>...): the .cpp files directly in each directory.
function(quorvi_glob_sources out)
    set(files)
    foreach(dir IN LISTS ARGN)
        file(GLOB found CONFIGURE_DEPENDS ${dir}/*.cpp)
        list(APPEND files ${found})
    endforeach()
    list(SORT files)
    set(${out} ${files} PARENT_SCOPE)
endfunction()

# quorvi_gtest(<name> SOURCES <files...> LIBS <targets...>): one GoogleTest executable whose
# cases CTest lists one by one. Tests run in the source tree's data-free temp folders they make.
function(quorvi_gtest name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    if(NOT ARG_SOURCES)
        return()
    endif()
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main
        quorvi_flags)
    target_compile_definitions(${name} PRIVATE
        QUORVI_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
        QUORVI_SHARED_DATA_DIR="${QUORVI_SHARED_DATA_DIR}"
        QUORVI_BINARY_DIR="${CMAKE_BINARY_DIR}")
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "QUORVI_SHARE_DIR=${QUORVI_SHARE_DIR}")
endfunction()

# quorvi_layer_check(<target>): every build checks the target's #include lines against the layer
# table of docs/architecture.md (cmake/CheckLayerIncludes.cmake) before the target compiles; an
# include that reaches sideways or up fails the build. The public headers of a target (the
# headers under an `include/` folder of its source tree that it hands to its users) are checked
# more strictly: they may include only their own folder, the folders on the target's row and
# the C++ standard library.
function(quorvi_layer_check target)
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    set(files)
    foreach(source IN LISTS sources)
        if(NOT IS_ABSOLUTE "${source}")
            set(source "${source_dir}/${source}")
        endif()
        if(source MATCHES "\\.(cpp|h)$" AND EXISTS "${source}")
            list(APPEND files "${source}")
            # The headers beside a source belong to the target too.
            get_filename_component(dir "${source}" DIRECTORY)
            file(GLOB headers CONFIGURE_DEPENDS "${dir}/*.h")
            list(APPEND files ${headers})
        endif()
    endforeach()
    set(public_headers)
    get_target_property(public_dirs ${target} INTERFACE_INCLUDE_DIRECTORIES)
    if(public_dirs)
        foreach(dir IN LISTS public_dirs)
            string(REGEX REPLACE "^\\$<BUILD_INTERFACE:(.*)>$" "\\1" dir "${dir}")
            string(FIND "${dir}" "${PROJECT_SOURCE_DIR}/" in_source)
            string(FIND "${dir}" "${PROJECT_BINARY_DIR}/" in_build)
            if(dir MATCHES "/include$" AND IS_DIRECTORY "${dir}" AND in_source EQUAL 0
               AND NOT in_build EQUAL 0)
                file(GLOB_RECURSE found CONFIGURE_DEPENDS "${dir}/*.h")
                list(APPEND public_headers ${found})
            endif()
        endforeach()
    endif()
    list(APPEND files ${public_headers})
    list(REMOVE_DUPLICATES files)
    set(public_file ${CMAKE_BINARY_DIR}/layers/${target}.public)
    list(JOIN public_headers "\n" public_text)
    file(CONFIGURE OUTPUT ${public_file} CONTENT "${public_text}\n")
    set(list_file ${CMAKE_BINARY_DIR}/layers/${target}.sources)
    set(stamp ${CMAKE_BINARY_DIR}/layers/${target}.checked)
    list(JOIN files "\n" text)
    file(CONFIGURE OUTPUT ${list_file} CONTENT "${text}\n")
    set(table ${CMAKE_SOURCE_DIR}/docs/architecture.md)
    set(script ${CMAKE_SOURCE_DIR}/cmake/CheckLayerIncludes.cmake)
    add_custom_command(OUTPUT ${stamp}
        COMMAND ${CMAKE_COMMAND} -DTARGET=${target} -DTABLE=${table} -DSOURCES_FILE=${list_file}
            -DPUBLIC_FILE=${public_file} -DSTAMP=${stamp} -P ${script}
        DEPENDS ${files} ${table} ${script} ${list_file} ${public_file}
        COMMENT "Layer rule of ${target}" VERBATIM)
    add_custom_target(${target}_layer_rule DEPENDS ${stamp})
    add_dependencies(${target} ${target}_layer_rule)
endfunction()
