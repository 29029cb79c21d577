thrumwell_bench(files DEPS thrumwell_storage)
