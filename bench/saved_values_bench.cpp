// The saved-values store: what a read costs, and what a frame of writes plus its commit costs on
// a real file.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

// Counts heap allocations, to show that a read makes none.
#include "bench/allocation_count.hpp"
#include "platform/log.hpp"
#include "platform/saved_values.hpp"

namespace {

class TempDir {
public:
    TempDir() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "skyrescue-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data())) path_ = pattern;
    }
    ~TempDir() {
        std::error_code error;
        if (!path_.empty()) std::filesystem::remove_all(path_, error);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

void BM_GetExistingKey(benchmark::State& state) {
    sky::SavedValues store;
    store.open_in_memory();
    for (int i = 0; i < 1000; ++i) store.set("hero.upgrade." + std::to_string(i), i);
    const std::string_view key = "hero.upgrade.500";
    const long before = bench::allocations.load();
    bench::counting = true;
    for (auto _ : state) benchmark::DoNotOptimize(store.get(key));
    bench::counting = false;
    state.counters["allocs_per_get"] =
        benchmark::Counter(static_cast<double>(bench::allocations.load() - before) /
                           static_cast<double>(state.iterations()));
}
BENCHMARK(BM_GetExistingKey);

// One frame: state.range(0) keys change, then the end-of-frame commit.
void BM_FrameOfWritesThenCommit(benchmark::State& state) {
    sky::log().set_echo(false);
    TempDir dir;
    sky::SavedValues store;
    if (dir.path().empty() || !store.open(dir.path() + "/saved-values.db")) {
        state.SkipWithError("no temporary save file");
        return;
    }
    std::vector<std::string> keys;
    for (int i = 0; i < state.range(0); ++i) keys.push_back("mission." + std::to_string(i));
    int32_t frame = 0;
    for (auto _ : state) {
        ++frame;
        for (const std::string& key : keys) store.set(key, frame);
        if (!store.commit()) {
            state.SkipWithError("commit failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FrameOfWritesThenCommit)->Arg(1)->Arg(10)->Arg(100);

// Most frames write nothing, yet the engine commits every one of them.
void BM_CommitWithNothingPending(benchmark::State& state) {
    sky::log().set_echo(false);
    TempDir dir;
    sky::SavedValues store;
    if (dir.path().empty() || !store.open(dir.path() + "/saved-values.db")) {
        state.SkipWithError("no temporary save file");
        return;
    }
    store.set("coins", 1);
    store.commit();
    for (auto _ : state) benchmark::DoNotOptimize(store.commit());
}
BENCHMARK(BM_CommitWithNothingPending);

}  // namespace

BENCHMARK_MAIN();
