# The EQ stage rebuild (32 bands of 17 stages) against memcpy of the designed sections, and a
# response curve painted at 1000 columns against memcpy of the window.
thrumwell_bench(eqGraph DEPS thrumwell_gui_graphs thrumwell_testalloc)
