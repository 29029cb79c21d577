# The oversampler against libsoxr and the FFT filter against an FFTW overlap-add.
find_package(PkgConfig REQUIRED)
pkg_check_modules(FFTW3F_DSP_BENCH REQUIRED IMPORTED_TARGET fftw3f)
pkg_check_modules(SOXR_BENCH REQUIRED IMPORTED_TARGET soxr)
thrumwell_bench(dsp DEPS thrumwell_dsp PkgConfig::FFTW3F_DSP_BENCH PkgConfig::SOXR_BENCH)
