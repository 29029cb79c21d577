# The product's editor: a full paint in software and through OpenGL (llvmpipe) at 100 % and
# 150 %, the software repaint against cairo replaying the same blits, and the CPU share of an
# open editor with running meters, under an Xvfb it starts.
find_package(X11 REQUIRED)
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
    pkg_check_modules(CAIRO QUIET IMPORTED_TARGET cairo cairo-ft freetype2)
endif()
if(TARGET PkgConfig::CAIRO)
    thrumwell_bench(editor DEPS thrumwell_product thrumwell_testalloc X11::X11 PkgConfig::CAIRO)
endif()
