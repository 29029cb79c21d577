find_package(ZLIB REQUIRED)
thrumwell_bench(plugin DEPS thrumwell_plugin ZLIB::ZLIB)
