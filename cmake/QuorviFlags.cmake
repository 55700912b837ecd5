# Compiler flags for every target of the project: warnings as errors everywhere, hardening in
# optimised builds, sanitizers on request.

add_library(quorvi_flags INTERFACE)
target_compile_options(quorvi_flags INTERFACE -Wall -Wextra -Wpedantic -Werror
    -Wno-missing-field-initializers)

# Hardened flags: stack protector, fortified libc calls (optimised builds only, where they
# work), full RELRO, position-independent executables.
target_compile_options(quorvi_flags INTERFACE -fstack-protector-strong
    $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
target_link_options(quorvi_flags INTERFACE -Wl,-z,relro -Wl,-z,now)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
include(CheckPIESupported)
check_pie_supported()

if(QUORVI_SANITIZE)
    target_compile_options(quorvi_flags INTERFACE -fsanitize=address,undefined
        -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    target_link_options(quorvi_flags INTERFACE -fsanitize=address,undefined)
endif()

if(QUORVI_BUILD_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "The fuzz targets need clang (use the fuzz preset)")
    endif()
    target_compile_options(quorvi_flags INTERFACE -fsanitize=fuzzer-no-link,address,undefined
        -fno-omit-frame-pointer)
    target_link_options(quorvi_flags INTERFACE -fsanitize=address,undefined)
endif()
