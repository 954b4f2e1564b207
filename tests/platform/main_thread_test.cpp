// The main-thread queue: posting order across threads, what a drain runs, failures, the frame
// hook, and an empty drain that allocates nothing.
#include "platform/main_thread.hpp"

#include <gtest/gtest.h>
#include <malloc.h>

#include <thread>

#include "platform/log.hpp"
#include "platform/scene.hpp"
#include "platform/time.hpp"

using namespace sky;

namespace {

// The queue, the world and the clock are shared by the whole process. TearDown drops waiting
// callbacks and unhooks both phases, because they refer to local variables of the finished test.
struct MainThread : ::testing::Test {
    void SetUp() override {
        main_thread().clear();
        world().clear();
        time().reset();
    }
    void TearDown() override {
        main_thread().clear();
        world().set_phase(FramePhase::MainThread, nullptr);
        world().set_phase(FramePhase::Input, nullptr);
    }
};

TEST_F(MainThread, EachThreadsPostsRunInTheirOrderAndAllRunOnce) {
    constexpr int kThreads = 4, kPosts = 2000;
    std::vector<std::pair<int, int>> ran;  // main thread only
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &ran] {
            for (int i = 0; i < kPosts; ++i)
                main_thread().post([t, i, &ran] { ran.push_back({t, i}); });
        });
    // This thread drains while the others are still posting, so additions and removals really
    // overlap. The callbacks run here only, which is why the list needs no lock.
    size_t drained = 0;
    while (ran.size() < kThreads * kPosts) drained += main_thread().drain();  // drains meanwhile
    for (auto& th : threads) th.join();
    // All 8000 have run by now, so a callback run twice would raise the total.
    drained += main_thread().drain();
    EXPECT_EQ(drained, static_cast<size_t>(kThreads * kPosts));
    ASSERT_EQ(ran.size(), static_cast<size_t>(kThreads * kPosts));
    // Holds the next number expected from each thread. The order between threads is left open.
    int next[kThreads] = {};
    for (auto [t, i] : ran) EXPECT_EQ(i, next[t]++) << "thread " << t;
}

TEST_F(MainThread, PostsFromACallbackWaitForTheNextDrainAndFailuresAreErrorLines) {
    std::vector<std::string> ran;
    main_thread().post([&] {
        ran.push_back("first");
        main_thread().post([&] { ran.push_back("posted by first"); });
    });
    // The exception costs only this callback: the one after it still runs.
    main_thread().post([&] { throw AccessError("banner: its target is destroyed"); });
    main_thread().post([&] { ran.push_back("third"); });
    LogCapture log;
    // The failed callback counts as run, and the one posted during the drain does not; it stays
    // pending.
    EXPECT_EQ(main_thread().drain(), 3u);
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "third"}));
    EXPECT_TRUE(log.has_error("main-thread callback: banner: its target is destroyed"));
    EXPECT_EQ(main_thread().pending(), 1u);
    EXPECT_EQ(main_thread().drain(), 1u);
    EXPECT_EQ(ran.back(), "posted by first");
}

TEST_F(MainThread, TheFrameDrainsBeforeTheFrontEndsInput) {
    std::vector<std::string> order;
    // Set before the queue is installed: the phases decide the order, not the install calls.
    world().set_phase(FramePhase::Input, [&] { order.push_back("input"); });
    install_main_thread_queue(world());
    // Joined before the first frame, so the post is surely waiting when that frame drains the
    // queue.
    std::thread([&] { main_thread().post([&] { order.push_back("ad loaded"); }); }).join();
    world().run_frame();
    world().run_frame();
    EXPECT_EQ(order, (std::vector<std::string>{"ad loaded", "input", "input"}));
}

TEST_F(MainThread, AnEmptyDrainAllocatesNothing) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator keeps its own books";
#endif
    // A few posts go through first, so that storage the queue sets up on first use is not counted.
    for (int i = 0; i < 8; ++i) main_thread().post([] {});
    main_thread().drain();
    // Takes the heap bytes in use, which must be the same after a thousand empty drains.
    size_t before = mallinfo2().uordblks;
    for (int i = 0; i < 1000; ++i) main_thread().drain();
    EXPECT_EQ(mallinfo2().uordblks, before);
}

}  // namespace
