# Painting 200 knobs and buttons with the built-in style at scale 1.5 against memcpy of the window.
thrumwell_bench(guiStyles DEPS thrumwell_gui_styles)
