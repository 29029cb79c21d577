# A folder of 10,000 files listed and sorted into the file list against a bare readdir and sort.
thrumwell_bench(fileList DEPS thrumwell_gui_browsers)
