# A folder of 10,000 subfolders listed and sorted by a directory tree node against a bare
# readdir and sort.
thrumwell_bench(directoryTree DEPS thrumwell_gui_browsers)
