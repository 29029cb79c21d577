# Element-type lookups of the GUI description reader against std::unordered_map.
thrumwell_bench(guiElements DEPS thrumwell_gui_elements)
