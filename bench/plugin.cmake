thrumwell_bench(plugin DEPS thrumwell_plugin)
