/*
 * Moves the points of an envelope curve between a CSV file and a graph. Export formats the curve
 * into one string under its shared lock and then writes the file. Import reads the file into
 * memory, takes the curve's ranges and free room under the shared lock, parses without it and
 * hands the new points to ReplaceEnvelopePoints, which changes the curve. The parser and the
 * formatter do no file access, so they also work on text held in memory.
 */
#include "gui/graphs/envelope/MEnvelopeCSV.h"

#include "core/errors/MException.h"
#include "core/text/MFormatter.h"
#include "core/threads/MLock.h"
#include "gui/graphs/envelope/MEnvelopeGraph.h"
#include "gui/graphs/envelope/MEnvelopeReplace.h"
#include "storage/streams/MFileStream.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

namespace
{
// A field as a number: leading blanks skipped, ',' read as the decimal point, reading stops
// where the number cannot go on, no number is 0. False for a value that is not finite.
bool ReadValue(const char* begin, const char* end, double& value)
{
    while (begin < end && (*begin == ' ' || *begin == '\t'))
        ++begin;
    char buffer[64];
    size_t n = 0;
    bool negative = false;
    // The sign is taken off here because from_chars accepts no leading plus. A second sign left in
    // the buffer, as in "--5", makes the value 0 below.
    if (begin < end && (*begin == '+' || *begin == '-'))
        negative = *begin++ == '-';
    for (; begin < end && n < sizeof(buffer); ++begin)
        buffer[n++] = *begin == ',' ? '.' : *begin;
    if (n == sizeof(buffer) && begin < end)
    {
        // Beyond 64 characters only digits can continue a number: too long for a double's
        // precision to matter, but its magnitude must stay right.
        while (begin < end && *begin >= '0' && *begin <= '9')
            ++begin;
    }
    double v = 0;
    // from_chars ignores the locale and stops at the first character that does not fit, so
    // "1.5abc" gives 1.5.
    const auto result = std::from_chars(buffer, buffer + n, v, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range)
    {
        // Too small is zero; too big is no number at all.
        const std::string_view digits(buffer, size_t(result.ptr - buffer));
        // A negative exponent marks the too small case: "1e-999" becomes 0, while "1e999" is
        // refused.
        if (digits.find("e-") == std::string_view::npos && digits.find("E-") == std::string_view::npos)
            return false;
        v = 0;
    }
    else if (result.ec != std::errc() || (n > 0 && (buffer[0] == '+' || buffer[0] == '-')))
        v = 0;
    // from_chars also accepts "inf" and "nan", which must not reach the clamping.
    if (!std::isfinite(v))
        return false;
    value = negative ? -v : v;
    return true;
}

void AppendValue(std::string& out, double v)
{
    // The longest finite result is a sign, 309 digits, a point and six decimals, 317 characters,
    // so the conversion cannot run out of room.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), v, std::chars_format::fixed, 6);
    const std::string_view text(buffer, size_t(result.ptr - buffer));
    // A value that rounds to zero is written without a sign.
    const bool negativeZero = text[0] == '-' && text.find_first_not_of("0.", 1) == std::string_view::npos;
    out.append(negativeZero ? text.substr(1) : text);
}
} // namespace

std::vector<MEnvelopeCSVPoint> ParseEnvelopeCSV(const char* data, size_t size,
                                                const MEnvelopeCSVRanges& ranges, int64_t limit,
                                                bool* stopped)
{
    std::vector<MEnvelopeCSVPoint> points;
    const char* at = data;
    const char* end = data + size;
    if (size >= 3 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0)
        at += 3;
    // The next line's point; false for a line that adds nothing.
    const auto nextLine = [&](MEnvelopeCSVPoint& point) {
        // CR LF needs no special case: CR ends the line and LF then ends an empty one, which has
        // no separator and adds nothing. A zero byte ends a line too.
        const char* lineEnd = at;
        while (lineEnd < end && *lineEnd != '\n' && *lineEnd != '\r' && *lineEnd != '\0')
            ++lineEnd;
        const char* separator = nullptr;
        // The order settles whether a comma separates or is a decimal point: in "0,5;1" the ';'
        // wins and x is 0.5.
        for (char wanted : {';', ',', '\t'})
            if ((separator = static_cast<const char*>(std::memchr(at, wanted, size_t(lineEnd - at)))))
                break;
        double x = 0, y = 0;
        const bool read = separator && ReadValue(at, separator, x) && ReadValue(separator + 1, lineEnd, y);
        // Moves past the line end even when the line is refused; otherwise the loops below would
        // never finish.
        at = lineEnd < end ? lineEnd + 1 : end;
        if (read)
            point = {std::max(ranges.minX, std::min(ranges.maxX, x)),
                     std::max(ranges.minY, std::min(ranges.maxY, y))};
        return read;
    };
    MEnvelopeCSVPoint point;
    while (at < end && int64_t(points.size()) < limit)
        if (nextLine(point))
            points.push_back(point);
    if (stopped)
    {
        *stopped = false;
        // Looks on for one more valid point, so blank or unreadable lines after the last accepted
        // point do not count as left out.
        while (at < end && !*stopped)
            *stopped = nextLine(point);
    }
    return points;
}

std::string FormatEnvelopeCSV(const MEnvelope& envelope)
{
    std::string out;
    MLockGuard guard(envelope.lock, true, MLockGuard::Shared);
    const int32_t n = envelope.GetPointCount();
    // A usual line such as "0.500000;0.250000" takes 19 bytes with its line end.
    out.reserve(size_t(n) * 20);
    for (int32_t i = 0; i < n; ++i)
    {
        AppendValue(out, envelope.GetPoint(i).x);
        out += ';';
        AppendValue(out, envelope.GetPoint(i).y);
        out += "\r\n";
    }
    return out;
}

void ExportEnvelopeCSV(MEnvelopeGraph& graph, const MString& path)
{
    // The text is complete and the curve's lock released before the file is opened, so slow
    // storage does not hold up the curve.
    const std::string text = FormatEnvelopeCSV(*graph.GetEnvelope());
    MFileStream file(path, MFileStream::OpenWrite | MFileStream::OpenCreate);
    file.Write(text.data(), int64_t(text.size()));
    file.Close();
}

int32_t ImportEnvelopeCSV(MEnvelopeGraph& graph, const MString& path, bool replace, bool* stopped)
{
    MEnvelope& live = *graph.GetEnvelope();
    std::string text;
    {
        MFileStream file(path, MFileStream::OpenRead | MFileStream::OpenRegularOnly);
        const int64_t size = file.GetSize();
        // Checked before the buffer is sized, so that a huge file cannot cause a huge allocation.
        if (size > kMaxEnvelopeCSVBytes)
            throw MException(path, MString("The file is too large."));
        text.resize(size_t(size));
        if (size > 0 && file.Read(text.data(), size) != size)
            throw MException(path, MString("The file could not be read completely."));
    }

    MEnvelopeCSVRanges ranges;
    int64_t present = 0;
    {
        MLockGuard guard(live.lock, true, MLockGuard::Shared);
        ranges = {live.MinX, live.MaxX, live.MinY, live.MaxY};
        present = replace ? 0 : live.GetPointCount();
    }
    // With a maximum of 1000 and 990 points present, adding leaves room for 10; a curve already
    // over the maximum gives 0, not a negative limit.
    const int64_t room = std::max<int64_t>(0, int64_t(graph.maximumPoints) - present);
    const std::vector<MEnvelopeCSVPoint> parsed =
        ParseEnvelopeCSV(text.data(), text.size(), ranges, room, stopped);
    std::vector<MEnvelopeNewPoint> points(parsed.size());
    for (size_t i = 0; i < parsed.size(); ++i)
        points[i] = {parsed[i].x, parsed[i].y};
    ReplaceEnvelopePoints(graph, points, !replace);
    return int32_t(parsed.size());
}

MString EnvelopeImportMessage(const MEnvelopeGraph& graph, int32_t imported, bool stopped)
{
    if (!stopped)
        return MFormatter(MString("{0} points have been imported.")).Arg(imported).GetResult();
    return MFormatter(
               MString("{0} points have been imported: the curve holds at most {1} points, the rest of the "
                       "file was left out."))
        .Arg(imported)
        .Arg(graph.maximumPoints)
        .GetResult();
}
