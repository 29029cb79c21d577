# A 10,000-item list scrolled and repainted, and a keystroke in a 100 KB text, in software at
# display scale 1.5, against copying the painted pixels (memcpy) and the 60 Hz frame budget.
thrumwell_bench(guiControls DEPS thrumwell_gui_controls thrumwell_gui_styles thrumwell_windowing)
