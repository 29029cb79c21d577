thrumwell_bench(saturation DEPS thrumwell_dsp)
