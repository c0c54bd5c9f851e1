#include "Thread.h"

#include <new>
#include <string>
#include <system_error>
#include <utility>

namespace {

// Enough for the deepest call chain of the walk, the probes and the reading, with room to spare.
constexpr std::size_t StackSize = 256 * 1024;

void* Run(void* body)
{
    const std::unique_ptr<std::function<void()>> run(static_cast<std::function<void()>*>(body));
    (*run)();
    return nullptr;
}

} // namespace

void RequireStarted(bool started, const char* task)
{
    if (!started)
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                                std::string("no thread could be started to ") + task);
}

TThread::TThread(std::function<void()> body)
{
    auto run = std::make_unique<std::function<void()>>(std::move(body));
    pthread_attr_t attributes;
    if (::pthread_attr_init(&attributes) != 0)
        return;
    ::pthread_attr_setstacksize(&attributes, StackSize);
    FStarted = ::pthread_create(&FThread, &attributes, Run, run.get()) == 0;
    ::pthread_attr_destroy(&attributes);
    if (FStarted)
        (void)run.release(); // the thread owns it now
}

TThread::TThread(TThread&& other) noexcept : FThread(other.FThread), FStarted(std::exchange(other.FStarted, false)) {}

TThread& TThread::operator=(TThread&& other) noexcept
{
    if (this != &other) {
        Join();
        FThread = other.FThread;
        FStarted = std::exchange(other.FStarted, false);
    }
    return *this;
}

TThread::~TThread()
{
    Join();
}

void TThread::Join()
{
    if (std::exchange(FStarted, false))
        ::pthread_join(FThread, nullptr);
}

std::vector<TThread> StartThreads(unsigned count, const std::function<void()>& body)
{
    std::vector<TThread> threads;
    threads.reserve(count);
    for (unsigned i = 0; i < count; ++i) {
        try {
            TThread thread(body);
            if (!thread.Running())
                break; // the system has no room for more: the ones started share the work
            threads.push_back(std::move(thread));
        } catch (const std::bad_alloc&) {
            break; // nor memory for one more
        }
    }
    return threads;
}
