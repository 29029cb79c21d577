thrumwell_bench(curves DEPS thrumwell_kernels)
