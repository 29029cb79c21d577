find_package(ZLIB REQUIRED)
thrumwell_bench(storage DEPS thrumwell_storage ZLIB::ZLIB)
