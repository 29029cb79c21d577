# One-line helpers for the library-per-folder layout.
#
#   thrumwell_library(core DEPS Threads::Threads)
#       a static library thrumwell_core from every .cpp in the current folder
#       (and its sub-folders when RECURSE is given). Files ending in _sse2.cpp,
#       _avx2.cpp or _avx512.cpp are compiled with their instruction set's flags,
#       and nothing else is.
#   thrumwell_test(core DEPS thrumwell_core)
#       a GoogleTest executable test_core from every .cpp in the current folder,
#       linked with the shared test main and registered with CTest.
#   thrumwell_bench(strings DEPS thrumwell_core)
#       a Google Benchmark program bench_strings from bench/strings*.cpp.

get_filename_component(THRUMWELL_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)

function(thrumwell_isa_flags target)
    get_target_property(srcs ${target} SOURCES)
    foreach(src IN LISTS srcs)
        if(src MATCHES "_avx512\\.cpp$")
            set_source_files_properties(${src} TARGET_DIRECTORY ${target} PROPERTIES
                COMPILE_OPTIONS "-mavx512f;-mavx512dq;-mavx512bw;-mavx512vl;-mavx2;-mfma;-mbmi2")
        elseif(src MATCHES "_avx2\\.cpp$")
            set_source_files_properties(${src} TARGET_DIRECTORY ${target} PROPERTIES
                COMPILE_OPTIONS "-mavx2;-mfma;-mbmi2")
        endif()
    endforeach()
endfunction()

function(thrumwell_library name)
    cmake_parse_arguments(ARG "RECURSE" "" "DEPS;PRIVATE_DEPS;SOURCES" ${ARGN})
    if(ARG_RECURSE)
        file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    else()
        file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    endif()
    list(APPEND srcs ${ARG_SOURCES})
    if(NOT srcs)
        # A folder whose code is all headers so far.
        add_library(thrumwell_${name} INTERFACE)
        target_include_directories(thrumwell_${name} INTERFACE ${THRUMWELL_ROOT})
        target_link_libraries(thrumwell_${name} INTERFACE ${ARG_DEPS})
        return()
    endif()
    add_library(thrumwell_${name} STATIC ${srcs})
    target_include_directories(thrumwell_${name} PUBLIC ${THRUMWELL_ROOT})
    target_link_libraries(thrumwell_${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
    thrumwell_isa_flags(thrumwell_${name})
endfunction()

function(thrumwell_test name)
    cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
    file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    if(NOT srcs)
        return()
    endif()
    add_executable(test_${name} ${srcs})
    target_link_libraries(test_${name} PRIVATE ${ARG_DEPS} thrumwell_testsupport)
    target_compile_definitions(test_${name} PRIVATE
        THRUMWELL_TEST_DATA="${THRUMWELL_ROOT}/tests/data")
    thrumwell_isa_flags(test_${name})
    gtest_discover_tests(test_${name} DISCOVERY_MODE PRE_TEST
        WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} PROPERTIES TIMEOUT 300)
endfunction()

function(thrumwell_bench name)
    cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
    file(GLOB srcs CONFIGURE_DEPENDS ${THRUMWELL_ROOT}/bench/${name}*.cpp)
    add_executable(bench_${name} ${srcs})
    target_link_libraries(bench_${name} PRIVATE ${ARG_DEPS} benchmark::benchmark_main)
    thrumwell_isa_flags(bench_${name})
endfunction()
