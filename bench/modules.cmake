# The module programs; the crossover's spectral split runs beside FFTW transforms of its size.
find_package(PkgConfig REQUIRED)
pkg_check_modules(FFTW3F_MODULES_BENCH REQUIRED IMPORTED_TARGET fftw3f)
thrumwell_bench(modules DEPS thrumwell_modules PkgConfig::FFTW3F_MODULES_BENCH)
