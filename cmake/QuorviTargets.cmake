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
