thrumwell_bench(resources DEPS thrumwell_storage ZLIB::ZLIB)
