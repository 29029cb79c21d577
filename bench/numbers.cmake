thrumwell_bench(numbers DEPS thrumwell_core)
