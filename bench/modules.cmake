thrumwell_bench(modules DEPS thrumwell_modules)
