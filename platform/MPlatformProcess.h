#pragma once

// Process-level services of the operating system: our library's own file, the current folder,
// thread identity, the floating-point mode and starting other programs.

#include "core/text/MString.h"

#include <cstdint>
#include <string>
#include <vector>
#if defined(__x86_64__) || defined(__i386__)
#include <pmmintrin.h>
#include <xmmintrin.h>
#endif

// Absolute path of the shared object (or program) that holds this code; empty when the
// loader cannot tell.
MString MPlatformLibraryPath();
// The process's current folder; empty when it cannot be read.
MString MPlatformCurrentDirectory();
// The calling thread's system-wide id.
uint64_t MPlatformThreadId();
// Denormals-are-zero and flush-to-zero (with the underflow exception masked) for the calling
// thread.
void MPlatformSetDenormalsZero();
// Denormals-are-zero and flush-to-zero for the calling thread, for every audio entry: writing
// the control register stalls the pipeline, so it is written only when a bit is missing.
[[gnu::always_inline]] inline void MPlatformEnsureDenormalsOff()
{
#if defined(__x86_64__) || defined(__i386__)
    const unsigned int wanted = _MM_FLUSH_ZERO_ON | _MM_DENORMALS_ZERO_ON;
    const unsigned int csr = _mm_getcsr();
    if ((csr & wanted) != wanted)
        _mm_setcsr(csr | wanted);
#endif
}

// Starts a program with an argument vector (never through a shell). argv[0] is the program:
// a path, or a bare name looked up in PATH when searchPath is set. workingFolder (when not
// empty) is the child's current folder; ours never changes. With wait the call returns the
// program's exit code (128 + signal when it was killed); otherwise the child's process id,
// and the child is reaped later. Returns -1 and sets *errorNumber when it cannot be started.
int64_t MPlatformSpawn(const std::vector<std::string>& argv, const std::string& workingFolder, bool wait,
                       bool searchPath, int* errorNumber);

// True when name is a program that MPlatformSpawn can start: a regular executable file, or
// (searchPath, name without '/') one found in PATH.
bool MPlatformIsProgram(const std::string& name, bool searchPath);
