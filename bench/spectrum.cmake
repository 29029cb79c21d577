# The spectrum analyzer's steps against FFTW's real-to-complex transform of the same size.
find_package(PkgConfig REQUIRED)
pkg_check_modules(FFTW3F_SPECTRUM_BENCH REQUIRED IMPORTED_TARGET fftw3f)
thrumwell_bench(spectrum DEPS thrumwell_dsp PkgConfig::FFTW3F_SPECTRUM_BENCH)
# The frame's plain anchor reaches glibc's vector logf through `#pragma omp simd`.
set_property(SOURCE ${THRUMWELL_ROOT}/bench/spectrumFrameAnchor_avx2.cpp TARGET_DIRECTORY bench_spectrum
    APPEND PROPERTY COMPILE_OPTIONS -fopenmp-simd)
