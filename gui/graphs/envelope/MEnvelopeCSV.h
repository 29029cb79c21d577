#pragma once

// Points of an envelope as CSV text: one point per line, x and y separated by ';' with six
// decimals, CR LF line ends. Reading accepts ';', ',' or TAB as the separator (the first ';'
// of a line, else the first ',', else the first TAB), decimal commas, LF, CR LF or CR line
// ends and a leading UTF-8 byte-order mark; a line without a separator, or with a value that
// is not a finite number, adds nothing.
//
// Import reads and parses the whole file before it touches the curve, builds the new point
// list aside and swaps it in under the curve's lock in one step, then notifies: a failure
// leaves the curve as it was, and the lock is held for a moment whatever the file's size.

#include "core/text/MString.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class MEnvelope;
class MEnvelopeGraph;

struct MEnvelopeCSVPoint
{
    double x = 0, y = 0;
};

struct MEnvelopeCSVRanges
{
    double minX = 0, maxX = 1, minY = 0, maxY = 1;
};

// The points of the text clamped into the ranges, at most limit of them; stopped (when given)
// tells whether the limit left points of the text out.
std::vector<MEnvelopeCSVPoint> ParseEnvelopeCSV(const char* data, size_t size,
                                                const MEnvelopeCSVRanges& ranges, int64_t limit,
                                                bool* stopped = nullptr);
// The CSV text of the curve's points (read under its lock).
std::string FormatEnvelopeCSV(const MEnvelope& envelope);

// Writes the graph's curve to the file (replaced atomically). Throws MException.
void ExportEnvelopeCSV(MEnvelopeGraph& graph, const MString& path);
// Reads points from the file into the graph's curve, replacing its points or adding to them,
// never beyond the graph's maximum point count; returns how many were imported, and in
// stopped (when given) whether that maximum left points of the file out. Throws MException
// (the curve then stays as it was).
int32_t ImportEnvelopeCSV(MEnvelopeGraph& graph, const MString& path, bool replace, bool* stopped = nullptr);
// What the user is told after an import: how many points were taken, and when the maximum
// stopped it, that maximum.
MString EnvelopeImportMessage(const MEnvelopeGraph& graph, int32_t imported, bool stopped);

// Files bigger than this are refused ("The file is too large.").
constexpr int64_t kMaxEnvelopeCSVBytes = int64_t(256) << 20;
