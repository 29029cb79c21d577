# The same scene drawn by the OpenGL drawer (Mesa's software rasteriser) and the software drawer.
thrumwell_bench(windowing DEPS thrumwell_windowing PkgConfig::EPOXY)
