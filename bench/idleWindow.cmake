# An idle X11 window under Xvfb (the GUI timer at 30 FPS): its CPU share against a bare timer wait.
find_package(X11 REQUIRED)
thrumwell_bench(idleWindow DEPS thrumwell_windowing thrumwell_testalloc X11::X11)
