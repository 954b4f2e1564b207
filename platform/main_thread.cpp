#include "platform/main_thread.hpp"

#include <string>

#include "platform/log.hpp"
#include "platform/scene.hpp"

namespace sky {

MainThreadQueue& main_thread() {
    static auto* instance = new MainThreadQueue();  // leaked: threads may post while statics end
    return *instance;
}

void MainThreadQueue::post(std::function<void()> fn) {
    if (!fn) return;
    std::lock_guard lock(mutex_);
    queued_.push_back(std::move(fn));
    pending_count_.store(queued_.size(), std::memory_order_release);
}

size_t MainThreadQueue::drain() {
    if (is_draining_ || pending_count_.load(std::memory_order_acquire) == 0) return 0;
    {
        std::lock_guard lock(mutex_);
        running_.swap(queued_);  // the old running_ storage takes the next posts
        pending_count_.store(0, std::memory_order_release);
    }
    is_draining_ = true;
    size_t ran = 0;
    for (auto& fn : running_) {
        try {
            fn();
        } catch (const std::exception& e) {
            log().error(std::string("main-thread callback: ") + e.what());
        } catch (...) {
            log().error("main-thread callback: an unknown exception");
        }
        ++ran;
    }
    running_.clear();  // keeps the capacity
    is_draining_ = false;
    return ran;
}

void MainThreadQueue::clear() {
    std::vector<std::function<void()>> dropped;
    {
        std::lock_guard lock(mutex_);
        dropped.swap(queued_);
        pending_count_.store(0, std::memory_order_release);
    }
}  // dropped callbacks are destroyed outside the lock: their captures may post

void install_main_thread_queue(World& world) {
    world.set_phase(FramePhase::MainThread, [] { main_thread().drain(); });
}

}  // namespace sky
