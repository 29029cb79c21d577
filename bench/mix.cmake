thrumwell_bench(mix DEPS thrumwell_kernels)
