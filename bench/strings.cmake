thrumwell_bench(strings DEPS thrumwell_core)
