# One search keystroke in the preset window over 10,000 presets in 200 folders, against a plain
# case-folding substring search over the same texts and the 60 Hz frame budget; the same with
# 10,000 presets in one folder, keystroke and opening in GUI-thread CPU time.
thrumwell_bench(guiBrowsers DEPS thrumwell_gui_editor thrumwell_gui_browsers thrumwell_gui_elements thrumwell_gui_controls thrumwell_gui_styles thrumwell_windowing)
