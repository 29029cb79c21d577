thrumwell_bench(params DEPS thrumwell_params)
# The expression evaluator is compared with muparser on the same formula.
find_package(PkgConfig REQUIRED)
pkg_check_modules(MUPARSER IMPORTED_TARGET muparser)
if(MUPARSER_FOUND)
    target_link_libraries(bench_params PRIVATE PkgConfig::MUPARSER)
    target_compile_definitions(bench_params PRIVATE THRUMWELL_HAVE_MUPARSER=1)
endif()
# RenderParameterBlock counts its heap calls.
target_link_libraries(bench_params PRIVATE thrumwell_testalloc)
