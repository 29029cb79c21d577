# One search keystroke in the preset window over 1,000, 10,000 and 50,000 presets, against the scan
# of the texts in the presets tree and a plain case-folding substring search; the same with
# 10,000 presets in one folder, keystroke and opening in GUI-thread CPU time.
thrumwell_bench(guiBrowsers DEPS thrumwell_gui_editor thrumwell_gui_browsers thrumwell_gui_elements thrumwell_gui_controls thrumwell_gui_styles thrumwell_windowing)
