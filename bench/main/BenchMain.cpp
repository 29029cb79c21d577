// The benchmark programs' main: Google Benchmark's own, except that a benchmark which ends with
// an error (SkipWithError: its anchor or its subject missing, a set-up that failed) had nothing
// to time, and the program then fails, naming it, instead of passing with a gap. A kernel build
// the processor lacks ("build not supported ..." by BenchBuilds.h's rule) is listed but does
// not fail: no set-up on this machine can time it.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{
class FailureNoting : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& reports) override
    {
        for (const Run& run : reports)
            if (run.error_occurred)
                (run.error_message.rfind("build not supported", 0) == 0 ? notHere : failed)
                    .push_back(run.benchmark_name() + ": " + run.error_message);
        ConsoleReporter::ReportRuns(reports);
    }
    std::vector<std::string> failed, notHere;
};
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    FailureNoting reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    for (const std::string& f : reporter.notHere)
        std::fprintf(stderr, "not on this processor: %s\n", f.c_str());
    for (const std::string& f : reporter.failed)
        std::fprintf(stderr, "nothing timed: %s\n", f.c_str());
    return reporter.failed.empty() ? 0 : 1;
}
