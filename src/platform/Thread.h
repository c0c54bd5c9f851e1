#pragma once

#include <functional>
#include <memory>
#include <pthread.h>
#include <vector>

// A thread with a small stack, joined when it goes. Quillon's threads need little stack, and a
// search on a machine with a low address-space limit must not fail for stacks it never touches.
class TThread {
public:
    TThread() = default;
    // Starts body on a thread of its own; Running() is false when the system would not make one.
    explicit TThread(std::function<void()> body);
    TThread(TThread&& other) noexcept;
    TThread& operator=(TThread&& other) noexcept;
    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;
    ~TThread();

    [[nodiscard]] bool Running() const { return FStarted; }
    void Join();

private:
    pthread_t FThread{};
    bool FStarted = false;
};

// Up to count threads running body, as many as the system lets start (none only when it lets
// start none).
[[nodiscard]] std::vector<TThread> StartThreads(unsigned count, const std::function<void()>& body);

// Raises, when started is false, that no thread could be started to do task ("walk the folders"):
// work that has no thread at all would never be done.
void RequireStarted(bool started, const char* task);
