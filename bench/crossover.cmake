# The IIR crossover against memcpy and the linear-phase crossover's FFT filter against FFTW.
find_package(PkgConfig REQUIRED)
pkg_check_modules(FFTW3F_CROSSOVER_BENCH REQUIRED IMPORTED_TARGET fftw3f)
thrumwell_bench(crossover DEPS thrumwell_dsp PkgConfig::FFTW3F_CROSSOVER_BENCH)
