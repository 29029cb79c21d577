# Kernel builds against memcpy and the library functions; the FFT wrapper against FFTW itself.
find_package(PkgConfig REQUIRED)
pkg_check_modules(FFTW3F_BENCH REQUIRED IMPORTED_TARGET fftw3f)
thrumwell_bench(kernels DEPS thrumwell_kernels thrumwell_dsp PkgConfig::FFTW3F_BENCH)
