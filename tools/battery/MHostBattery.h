#pragma once

// thrumwell-host --battery <plug-in> [--partner <plug-in>] [--case <name>]...
// Runs every case of the host battery (or the named ones) on the library; returns the exit
// status: 0 when all passed.
int MRunBattery(int argc, char** argv);
