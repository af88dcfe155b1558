// SolveInverse against GeographicLib's inverse solution on the same pairs,
// city-scale and global, and on the guidance screen's workload: walks of
// fixes around fixed destinations, solved from each destination prepared
// once (SolveInverseFrom) as the paint does, and with the plain call.
// Prints ns per call for each and, at the end, the time ratios
// (kivLODE's solver / GeographicLib) and the allocations per call.
#include <GeographicLib/Geodesic.hpp>
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "geodesy/geodesic.h"
#include "tests/geodesy/city_pairs.h"
#include "tests/geodesy/point_pairs.h"

// Every heap allocation in the process passes through here (operator new
// included), so a benchmark can tell whether its loop allocated.
extern "C" {
// glibc's own allocator under its internal names. The replacements below forward to these, as
// calling malloc from malloc would recurse without end.
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
}

using namespace kivlode_test;

namespace {
// Atomic because any thread may allocate; relaxed order is enough for a plain count. It is
// initialised at compile time, so allocations made before main are counted correctly too.
std::atomic<long> allocations{0};
}

// Takes the place of the C library's malloc for the whole process. free is left alone, because the
// blocks still come from the library's own heap.
extern "C" void* malloc(std::size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}

extern "C" void* calloc(std::size_t count, std::size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}

// Counts as one allocation even when the block grows in place.
extern "C" void* realloc(void* block, std::size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(block, size);
}

namespace {

constexpr std::size_t kPairCount = 10000;
constexpr std::size_t kFixesPerDestination = 100;

// The first call builds all three lists, which allocates and takes time. Callers therefore fetch
// their list before they read the allocation count and start the loop. Any scale other than city
// and global gets the guidance walks.
const std::vector<PointPair>& PairsFor(const std::string& scale)
{
    static const std::vector<PointPair> city = CityPairs(kPairCount, 2013, 10000);
    static const std::vector<PointPair> global = GlobalPairs(kPairCount, 1975);
    // 10000 / 100 = 100 destinations with 100 fixes each. BM_SolveInverseFrom relies on the same
    // walk length to know where a new destination begins.
    static const std::vector<PointPair> guidance =
        GuidanceWalks(kPairCount / kFixesPerDestination, kFixesPerDestination, 1984, 10000);
    return scale == "city" ? city : scale == "global" ? global : guidance;
}

// before is the count the caller read just ahead of its loop. The difference is taken before the
// counter is stored, since storing it may itself allocate.
double ReportAllocations(benchmark::State& state, long before)
{
    const double perCall = double(allocations.load() - before) / double(state.iterations());
    state.counters["allocs_per_call"] = perCall;
    return perCall;
}

// Goes round the list of pairs for as many iterations as the library asks, so that the time is an
// average over varied input.
void BM_SolveInverse(benchmark::State& state, const std::string& scale)
{
    const std::vector<PointPair>& pairs = PairsFor(scale);
    std::size_t i = 0;
    const long before = allocations.load();
    for (auto _ : state) {
        const PointPair& p = pairs[i];
        // Wraps round by a comparison, which costs less inside the timed loop than a division.
        i = i + 1 == pairs.size() ? 0 : i + 1;
        GeodesicResult r;
        SolveInverse(r, p.lat1, p.lon1, p.lat2, p.lon2);
        // Makes the compiler treat the result as used; otherwise it could drop the call being
        // timed.
        benchmark::DoNotOptimize(r);
    }
    // A single allocation in the loop marks the run as failed, and RatioReporter then leaves it
    // out of the ratios.
    if (ReportAllocations(state, before) != 0) {
        state.SkipWithError("SolveInverse allocated");
    }
}

// Prepares each walk's destination when the walk begins, then solves
// every fix of it from there.
void BM_SolveInverseFrom(benchmark::State& state, const std::string& scale)
{
    const std::vector<PointPair>& pairs = PairsFor(scale);
    std::size_t i = 0;
    GeodesicStart start;
    const long before = allocations.load();
    for (auto _ : state) {
        const PointPair& p = pairs[i];
        // True at i = 0, 100, 200 and so on, so the first iteration prepares start before it is
        // used. The preparation is timed as well, its cost spread over the 100 fixes of the walk.
        if (i % kFixesPerDestination == 0) {
            PrepareGeodesicStart(start, p.lat1, p.lon1);
        }
        i = i + 1 == pairs.size() ? 0 : i + 1;
        GeodesicResult r;
        SolveInverseFrom(r, start, p.lat2, p.lon2);
        benchmark::DoNotOptimize(r);
    }
    if (ReportAllocations(state, before) != 0) {
        state.SkipWithError("SolveInverseFrom allocated");
    }
}

// The same loop around the library's call. Its allocations are only reported and do not fail the
// run.
void BM_GeographicLib(benchmark::State& state, const std::string& scale)
{
    const std::vector<PointPair>& pairs = PairsFor(scale);
    const GeographicLib::Geodesic& wgs84 = GeographicLib::Geodesic::WGS84();
    std::size_t i = 0;
    const long before = allocations.load();
    for (auto _ : state) {
        const PointPair& p = pairs[i];
        i = i + 1 == pairs.size() ? 0 : i + 1;
        double s12, azi1, azi2;
        wgs84.Inverse(p.lat1, p.lon1, p.lat2, p.lon2, s12, azi1, azi2);
        benchmark::DoNotOptimize(s12);
        benchmark::DoNotOptimize(azi1);
        benchmark::DoNotOptimize(azi2);
    }
    ReportAllocations(state, before);
}

// Keeps ns per call of each benchmark (the median when repeated) for the
// ratio printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Colour only on a terminal, so that redirected output holds no escape codes.
    RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            // With repetitions the single runs are passed over and only their median aggregate is
            // kept; without them the one run is the result.
            const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if ((single || median) && !run.error_occurred) {
                // The key is the registered name, such as "SolveInverse/city", which PrintRatios
                // puts together again. The time comes in the benchmark's own unit, so it is
                // nanoseconds only because main registers each one with kNanosecond.
                nanoseconds_[run.run_name.function_name] = run.GetAdjustedRealTime();
            }
        }
        // The base class prints the usual table.
        ConsoleReporter::ReportRuns(runs);
    }

    void PrintRatios() const
    {
        const struct {
            const char* solver;
            const char* scale;
        } rows[] = {{"SolveInverse", "city"},
                    {"SolveInverse", "global"},
                    {"SolveInverse", "guidance"},
                    {"SolveInverseFrom", "guidance"}};
        for (const auto& row : rows) {
            const auto ours = nanoseconds_.find(std::string(row.solver) + "/" + row.scale);
            const auto peer = nanoseconds_.find(std::string("GeographicLib/") + row.scale);
            // A benchmark that was filtered out on the command line or failed has no time, so its
            // row is skipped.
            if (ours == nanoseconds_.end() || peer == nanoseconds_.end()) {
                continue;
            }
            // Below 1 means that our solver is faster: 400 ns against 800 ns prints 0.500.
            std::printf("%-8s %-16s %.1f ns, GeographicLib %.1f ns, ratio %.3f\n", row.scale, row.solver, ours->second,
                        peer->second, ours->second / peer->second);
        }
    }

private:
    std::map<std::string, double> nanoseconds_;
};

}  // namespace

int main(int argc, char** argv)
{
    for (const char* scale : {"city", "global", "guidance"}) {
        benchmark::RegisterBenchmark((std::string("SolveInverse/") + scale).c_str(), BM_SolveInverse, scale)
            ->Unit(benchmark::kNanosecond);
        benchmark::RegisterBenchmark((std::string("GeographicLib/") + scale).c_str(), BM_GeographicLib, scale)
            ->Unit(benchmark::kNanosecond);
    }
    benchmark::RegisterBenchmark("SolveInverseFrom/guidance", BM_SolveInverseFrom, "guidance")
        ->Unit(benchmark::kNanosecond);
    // Takes the flags it knows out of argv, so whatever is left afterwards is a mistake and ends
    // the program.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Has to follow the run, which is what fills the reporter's times.
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
