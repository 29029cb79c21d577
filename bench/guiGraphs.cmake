# A graph editor painting a time grid of 36,000 marks against memcpy of its window.
thrumwell_bench(guiGraphs DEPS thrumwell_gui_graphs)
