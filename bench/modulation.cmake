# The signal generator's worst-case render against an FFTW inverse of the same size.
find_package(PkgConfig REQUIRED)
if(NOT TARGET PkgConfig::FFTW3F_BENCH)
    pkg_check_modules(FFTW3F_BENCH REQUIRED IMPORTED_TARGET fftw3f)
endif()
thrumwell_bench(modulation DEPS thrumwell_modulation PkgConfig::FFTW3F_BENCH)
