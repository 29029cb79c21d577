# The layout pass of a window with 1,000 controls against a pass with nothing changed.
thrumwell_bench(guiFramework DEPS thrumwell_gui_framework)
