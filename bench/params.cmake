thrumwell_bench(params DEPS thrumwell_params)
