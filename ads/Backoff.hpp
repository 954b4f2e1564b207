// Capped back-off for ad loads that fail: the first retry comes 2 s after the failure, each
// further one waits twice as long up to 64 s, and a load that fills starts over at 2 s. Keeps
// a network without fill from being asked back to back, and a passing error from ending ads for
// the run.
#pragma once

namespace sky {

struct Backoff {
    static constexpr float first = 2.0f;  // seconds before the first retry
    static constexpr float cap = 64.0f;   // longest wait between retries

    float next = first;

    // The wait before the retry that follows a failure; doubles the one after.
    float fail() {
        float wait = next;
        next = next * 2 > cap ? cap : next * 2;
        return wait;
    }
    void succeed() { next = first; }
};

}  // namespace sky
