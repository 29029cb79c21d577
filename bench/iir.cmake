thrumwell_bench(iir DEPS thrumwell_kernels)
