thrumwell_bench(product DEPS thrumwell_testhost thrumwell_kernels X11::X11)
add_dependencies(bench_product thrumwell_vst3_module thrumwell_vst2_module)
target_compile_definitions(bench_product PRIVATE
    THRUMWELL_PRODUCT_VST3="${CMAKE_BINARY_DIR}/plugins/Thrumwell.vst3"
    THRUMWELL_PRODUCT_VST2="$<TARGET_FILE:thrumwell_vst2_module>")
