thrumwell_bench(dynamics DEPS thrumwell_dsp)
