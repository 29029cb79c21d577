#pragma once

// Asks for an audio file with the file dialog and loads it into a sample. A file that cannot be
// read is reported to the user ("Error loading file ...") over the parent control.

#include "core/text/MString.h"

#include <functional>

class MAudioSample;
class MControl;

// Shows the dialog modally and returns at once. answer runs when a file was chosen and loaded,
// with the sample (its name the file's path; the caller takes what it needs before returning)
// and the path. An empty title is "Load audio file", an empty name "LoadAudio" (dialogs of one
// name share their last folder).
void LoadAudioFileDialog(MControl* parent, const MString& title, const MString& name, const MString& rootPath,
                         std::function<void(MAudioSample& sample, const MString& path)> answer);
