# Importing a 100,000-line CSV file into an envelope graph against reading and parsing the same
# file with the C library; the longest time the curve's lock was held is reported too.
thrumwell_bench(envelopeGraph DEPS thrumwell_gui_graphs)
