# The product's editor: a full paint in software and through OpenGL (llvmpipe) at 100 % and
# 150 %, and the CPU share of an open editor with running meters, under an Xvfb it starts.
find_package(X11 REQUIRED)
thrumwell_bench(editor DEPS thrumwell_product thrumwell_testalloc X11::X11)
