# Eight modulators per 64-sample block at 48 kHz as a share of one core, beside a copy of the
# block's samples.
thrumwell_bench(modulators DEPS thrumwell_modulation)
