// The queue that brings events from library threads (the simulated ad network, loaders) onto the
// frame loop. Depends on the log. Any thread posts; the main thread drains once per frame, at the
// start of the frame, in posting order. It does not run anything on other threads or wait.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <mutex>
#include <vector>

namespace sky {

class World;

class MainThreadQueue {
public:
    // Queues fn for the next drain; safe from any thread.
    void post(std::function<void()> fn);
    // Runs every callback posted before this call, oldest first, and returns how many ran.
    // Callbacks posted meanwhile (also by the callbacks themselves) wait for the next drain. A
    // callback that throws is an error line; the others still run. Main thread only; an empty
    // drain takes no lock and allocates nothing.
    size_t drain();
    size_t pending() const { return pending_count_.load(std::memory_order_acquire); }
    void clear();  // drops what is queued (tests, program end)

private:
    std::mutex mutex_;
    std::vector<std::function<void()>> queued_;   // guarded by mutex_
    std::vector<std::function<void()>> running_;  // main thread only; swapped with queued_
    std::atomic<size_t> pending_count_{0};
    bool is_draining_ = false;
};

MainThreadQueue& main_thread();  // the process's one queue

// Sets the world's MainThread phase: the queue drains early in every frame, after the ad
// network's phase and before the front end's input.
void install_main_thread_queue(World& world);

}  // namespace sky
