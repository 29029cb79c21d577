find_package(ZLIB REQUIRED)
thrumwell_bench(settingstree DEPS thrumwell_storage ZLIB::ZLIB)
