thrumwell_bench(modular DEPS thrumwell_modular)
