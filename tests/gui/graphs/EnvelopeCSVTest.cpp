// CSV import and export of envelope points: the line and number forms read (separators,
// decimal commas, line ends, byte-order mark, NaN, overflow, tiny values), clamping, the
// maximum point count, replacing and adding, failures that leave the curve alone, one
// notification sent after the lock, and export followed by import.
#include "EnvelopeFixture.h"

#include "core/errors/MException.h"
#include "gui/graphs/envelope/MEnvelopeCSV.h"
#include "support/PeakMemory.h"
#include "support/TempDir.h"
#include "support/TextAndStreams.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace thrumwell::test;

namespace
{
// Checks CSV reading at two levels. The parser is fed raw text with fixed 0 to 1 ranges, while
// export and import run on the fixture's curve and real files in a temporary folder. The import
// tests compare the returned count, the points left in the curve, the notifications seen and how
// often the lock was taken exclusively. Curve ranges must be set before points are written or
// read, because values are clamped to them.
MString S(const std::string& text)
{
    return MString::FromCString(text.c_str());
}

// Binary mode keeps each CR and LF as written; text mode on Windows would fold CRLF into LF and
// hide a wrong line end.
std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

using Pts = std::vector<std::pair<double, double>>;

// Passes the text's size along with its data, so a NUL inside the text reaches the parser instead
// of cutting the input short.
Pts Parse(const std::string& text, int64_t limit = 1000)
{
    Pts out;
    for (const MEnvelopeCSVPoint& p : ParseEnvelopeCSV(text.data(), text.size(), {0, 1, 0, 1}, limit))
        out.push_back({p.x, p.y});
    return out;
}
} // namespace

TEST(EnvelopeCSV, ReadsTheLineAndNumberForms)
{
    struct Case
    {
        const char* what;
        // The text is a std::string so it can hold a NUL. That case gives its length, 21, which
        // also takes in the literal's closing NUL. The byte-order mark is a literal of its own
        // because the "0" after it would otherwise be read as part of the hex escape.
        std::string text;
        // Expected values are those after clamping. "1,5" has no semicolon, so its comma
        // separates: x is 1 and y is 5, clamped to 1. "x;y" still gives a point, since text that
        // is no number reads as 0, whereas NaN and infinite values drop the whole line. 1e-999
        // underflows to 0 and is kept.
        Pts points;
    } cases[] = {
        {"export form", "0.275000;0.200000\r\n1.000000;0.500000\r\n", {{0.275, 0.2}, {1, 0.5}}},
        {"decimal commas", "0,275;0,2\n", {{0.275, 0.2}}},
        {"comma separator", "0.5,0.25\n", {{0.5, 0.25}}},
        {"tab separator, no last line end", "0.5\t0.25", {{0.5, 0.25}}},
        {"first comma separates", "1,5\n", {{1, 1}}},
        {"header line", "x;y\n", {{0, 0}}},
        {"blank and separator-less lines", "\n\r\nabc\n  \n", {}},
        {"clamped", "2;-3\n", {{1, 0}}},
        {"byte-order mark", "\xEF\xBB\xBF"
                            "0.5;0.75\n",
         {{0.5, 0.75}}},
        {"CR only", "0.1;0.2\r0.3;0.4\r", {{0.1, 0.2}, {0.3, 0.4}}},
        {"NaN", "nan;0.5\n0.2;NaN\n0.3;0.3", {{0.3, 0.3}}},
        {"infinite", "1e999;0.5\n0.4;-1e999\ninf;0.2\n0.6;1e-999\n", {{0.6, 0}}},
        {"tiny negative", "-1e-7;0.5\n", {{0, 0.5}}},
        {"blanks and signs", "  0.25 ; +0.5\n", {{0.25, 0.5}}},
        {"NUL ends a line", std::string("0.1;0.2\0rest\n0.3;0.3", 21), {{0.1, 0.2}, {0.3, 0.3}}},
    };
    for (const Case& c : cases)
    {
        const Pts got = Parse(c.text);
        // Must stop the test on a mismatch, because the loop below indexes the expected points by
        // the number received.
        ASSERT_EQ(got.size(), c.points.size()) << c.what;
        for (size_t i = 0; i < got.size(); ++i)
        {
            EXPECT_DOUBLE_EQ(got[i].first, c.points[i].first) << c.what;
            EXPECT_DOUBLE_EQ(got[i].second, c.points[i].second) << c.what;
        }
    }
    // The limit cuts the result short without an error: three valid lines, two points.
    EXPECT_EQ(Parse("0.1;0.1\n0.2;0.2\n0.3;0.3\n", 2).size(), 2u);
}

TEST_F(EnvelopeTest, ExportWritesSixDecimalsAndCRLF)
{
    TempDir dir;
    // Widens the range so that -0.25 is a legal value and the export has a real minus sign to
    // write.
    curve.MinY = -1;
    // At six decimals -1e-7 rounds to zero, and the file must show 0.000000 rather than -0.000000.
    Points({{0.275, 0.2}, {0.5, -1e-7}, {0.75, -0.25}, {1, 0.5}});
    ExportEnvelopeCSV(*layer, S(dir.File("out.csv")));
    EXPECT_EQ(ReadBytes(dir.File("out.csv")),
              "0.275000;0.200000\r\n0.500000;0.000000\r\n0.750000;-0.250000\r\n1.000000;0.500000\r\n");
    Points({});
    ExportEnvelopeCSV(*layer, S(dir.File("empty.csv")));
    EXPECT_EQ(ReadBytes(dir.File("empty.csv")), "");
}

TEST_F(EnvelopeTest, ImportReplacesOrAddsWithinTheMaximumAndNotifiesOnceAfterTheLock)
{
    TempDir dir;
    // The lines are out of x order on purpose; import has to sort them in among the existing
    // points.
    const std::string file = dir.Write("in.csv", "0.6;0.6\n0.1;0.9\n0.35;0.2\n");
    Points({{0.2, 0.5}, {0.8, 0.5}});
    {
        WatchEvents watch(curve, lock);
        // Setting up the points may have taken the lock too, so counting starts afresh just before
        // the import.
        lock.exclusiveAcquisitions = 0;
        // The result counts the points taken from the file, 3, not the 5 the curve then holds.
        EXPECT_EQ(ImportEnvelopeCSV(*layer, S(file), false), 3);
        ExpectPoints({{0.1, 0.9}, {0.2, 0.5}, {0.35, 0.2}, {0.6, 0.6}, {0.8, 0.5}});
        // Index -1 stands for a change of the whole curve, so three added points give one
        // notification instead of three.
        EXPECT_EQ(watch.indexes, std::vector<int32_t>{-1});
        EXPECT_EQ(watch.heldAtNotification, 0);
        EXPECT_EQ(lock.exclusiveAcquisitions, 1); // one swap
    }
    EXPECT_EQ(ImportEnvelopeCSV(*layer, S(file), true), 3);
    ExpectPoints({{0.1, 0.9}, {0.35, 0.2}, {0.6, 0.6}});
    EXPECT_EQ(curve.GetPoint(0).flags, MEnvelopePoint::NewFlags);
    EXPECT_EQ(curve.GetPoint(0).type, 1);

    // The graph's maximum holds for the total.
    layer->maximumPoints = 4;
    // The curve already holds 3 points, so a maximum of 4 leaves room for one of the file's three.
    EXPECT_EQ(ImportEnvelopeCSV(*layer, S(file), false), 1);
    EXPECT_EQ(curve.GetPointCount(), 4);
    // Replacing doesn't count the old points against the maximum, so all three fit.
    EXPECT_EQ(ImportEnvelopeCSV(*layer, S(file), true), 3);
    layer->maximumPoints = 2;
    EXPECT_EQ(ImportEnvelopeCSV(*layer, S(file), true), 2);
    ExpectPoints({{0.1, 0.9}, {0.6, 0.6}}); // the first two lines, in x order
    layer->maximumPoints = 2147483647;

    // An empty file with "Replace" leaves no points.
    EXPECT_EQ(ImportEnvelopeCSV(*layer, S(dir.Write("empty.csv", "")), true), 0);
    EXPECT_EQ(curve.GetPointCount(), 0);
}

TEST_F(EnvelopeTest, AFailedImportLeavesTheCurveAndSendsNothing)
{
    TempDir dir;
    Points({{0.2, 0.5}, {0.8, 0.5}});
    // Taken after the points are set, so an unchanged counter shows that the failed imports did
    // not touch the curve even briefly.
    const int32_t counter = curve.GetCounter();
    WatchEvents watch(curve, lock);
    // Replace is the mode at risk here: clearing the curve before the file has been read would
    // lose its points.
    EXPECT_THROW(ImportEnvelopeCSV(*layer, S(dir.File("missing.csv")), true), MException);
    EXPECT_THROW(ImportEnvelopeCSV(*layer, S(dir.Path()), true), MException); // a folder
    ExpectPoints({{0.2, 0.5}, {0.8, 0.5}});
    EXPECT_TRUE(watch.indexes.empty());
    EXPECT_EQ(curve.GetCounter(), counter);
}

TEST_F(EnvelopeTest, ExportThenImportGivesTheSamePoints)
{
    TempDir dir;
    curve.MinX = -2;
    curve.MaxX = 3;
    curve.MinY = -1;
    // No value has more than six decimals, so the exported text loses nothing and the points can
    // be compared as exact doubles.
    Points({{-2, -1}, {-1.123456, 0.5}, {0.000001, -0.999999}, {1.5, 0.25}, {3, 1}});
    ExportEnvelopeCSV(*layer, S(dir.File("round.csv")));
    // Copied out first, because the import replaces the points in the curve itself.
    std::vector<std::pair<double, double>> before;
    for (int32_t i = 0; i < curve.GetPointCount(); ++i)
        before.push_back({curve.GetPoint(i).x, curve.GetPoint(i).y});
    EXPECT_EQ(ImportEnvelopeCSV(*layer, S(dir.File("round.csv")), true), 5);
    ASSERT_EQ(curve.GetPointCount(), 5);
    for (int32_t i = 0; i < 5; ++i)
    {
        EXPECT_DOUBLE_EQ(curve.GetPoint(i).x, before[size_t(i)].first);
        EXPECT_DOUBLE_EQ(curve.GetPoint(i).y, before[size_t(i)].second);
    }
}

// The 16 MB file of two million equal lines imports up to the graph's maximum and says that
// the maximum stopped it; memory stays far below what two million points took.
TEST_F(EnvelopeTest, ImportStopsAtTheMaximumAndSaysHowManyPointsWereTaken)
{
    TempDir dir;
    std::string lines;
    lines.reserve(size_t(2000000) * 8);
    for (int32_t i = 0; i < 2000000; ++i)
        lines += "0.5;0.5\n";
    const std::string file = dir.Write("long.csv", lines);
    // Assigning a new string gives the 16 MB buffer back before the measured run; clear() would
    // usually keep the capacity.
    lines = std::string();
    // The run reports through its exit code, so all conditions fold into 0 for success and 1 for
    // failure.
    const MeasuredRun run = RunMeasured([&] {
        bool stopped = false;
        const int32_t imported = ImportEnvelopeCSV(*layer, S(file), true, &stopped);
        const bool said =
            EnvelopeImportMessage(*layer, imported, stopped) ==
            MString("65536 points have been imported: the curve holds at most 65536 points, the rest "
                    "of the file was left out.");
        return imported == 65536 && stopped && said && curve.GetPointCount() == 65536 ? 0 : 1;
    });
    EXPECT_EQ(run.code, 0);
    // The file's 16 MB and 65536 points.
    EXPECT_LT(run.peakGrowthBytes, int64_t(64) << 20) << (run.peakGrowthBytes >> 20) << " MiB";

    // Within the maximum nothing is said beyond the count.
    bool stopped = true;
    // The flag starts as true, so finding it false proves that import writes it even when nothing
    // was left out.
    EXPECT_EQ(ImportEnvelopeCSV(*layer, S(dir.Write("short.csv", "0.1;0.2\n0.3;0.4\n")), true, &stopped), 2);
    EXPECT_FALSE(stopped);
    EXPECT_EQ(Str(EnvelopeImportMessage(*layer, 2, stopped)), "2 points have been imported.");
}
