# A 10-minute stereo sample drawn as a waveform and as a spectrogram 1600 pixels wide.
thrumwell_bench(sampleImages DEPS thrumwell_audio)
