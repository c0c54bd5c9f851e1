#include "SearchController.h"

#include "Search.h"

#include <utility>

TSearchController::TSearchController(QObject* parent) : QObject(parent) {}

// The thread, stopped, is joined as it goes: a question it waits on gives way to the stop.
TSearchController::~TSearchController() = default;

void TSearchController::Start(const TVrDirScan& scan, TSearchOptions options,
                              const std::function<void(TVrDirScan&)>& prepare)
{
    const bool onlyDuplicates = options.OnlyDuplicates;
    TListPrompts prompts;
    prompts.CannotOpen = [this](const std::string& text) { Ask(text); }; // the only box a search shows
    FOutcome = std::make_unique<TSearchOutcome>(std::move(prompts));
    TSearchOutcome& outcome = *FOutcome;
    outcome.Files.SameMusic = options.SameMusic;
    FScan = scan;
    ReadWhereSizesRepeat(FScan, outcome.Files);
    FScan.OnLocate = [&outcome, onlyDuplicates](const std::string& path, const TSearchRec& rec, bool& cancel) {
        LocateFile(outcome.Files, path, rec, onlyDuplicates);
        cancel = false;
    };
    // Filtered and sorted here: a million files need not hold up the window.
    FScan.OnNotify = [&outcome, onlyDuplicates] { FinishSearch(outcome.Files, onlyDuplicates); };
    FScan.OnReadFailed = [&outcome](const TReadFailure& failure) {
        outcome.NotReadAgain.push_back(ReadFailureName(failure));
    };
    FScan.OnLeftAside = [&outcome](const TLeftAside& file) { outcome.LeftAside.push_back(file); };
    FScan.OnProcessMessages = [this](const TScanProgress& progress) {
        QMetaObject::invokeMethod(
            this, [this, progress] { Q_EMIT Progress(progress); }, Qt::QueuedConnection);
    };
    FScan.ShouldStop = [this] { return FStop.stop_requested(); };
    if (prepare)
        prepare(FScan);
    try {
        FThread = std::jthread([this](std::stop_token stop) { Run(std::move(stop)); });
    } catch (...) {
        // No thread to search on: the search ends at once with why.
        FOutcome->Failure = std::current_exception();
        QMetaObject::invokeMethod(
            this, [this] { Q_EMIT Finished(); }, Qt::QueuedConnection);
    }
}

void TSearchController::Run(std::stop_token stop)
{
    FStop = std::move(stop);
    try {
        FOutcome->Completed = FScan.Execute();
    } catch (...) {
        const std::lock_guard lock(FMutex);
        if (!FOutcome->Failure)
            FOutcome->Failure = std::current_exception();
    }
    QMetaObject::invokeMethod(
        this, [this] { End(); }, Qt::QueuedConnection);
}

void TSearchController::Ask(const std::string& text)
{
    std::unique_lock lock(FMutex);
    if (FStop.stop_requested())
        return;
    FAsking = true;
    QMetaObject::invokeMethod(
        this, [this, text] { AskNow(text); }, Qt::QueuedConnection);
    FAnswered.wait(lock, FStop, [this] { return !FAsking; });
    FAsking = false;
}

void TSearchController::AskNow(const std::string& text)
{
    // Stopped since it was asked (Esc, or the window closing): the search has gone on to its end.
    if (FThread.get_stop_token().stop_requested())
        return;
    Q_EMIT CannotOpen(text);
}

void TSearchController::Answer(bool goOn)
{
    if (!goOn)
        Stop();
    {
        const std::lock_guard lock(FMutex);
        FAsking = false;
    }
    FAnswered.notify_all();
}

void TSearchController::Fail(std::exception_ptr failure)
{
    {
        const std::lock_guard lock(FMutex);
        if (FOutcome && !FOutcome->Failure)
            FOutcome->Failure = std::move(failure);
    }
    Stop();
}

void TSearchController::Stop()
{
    FThread.request_stop();
}

void TSearchController::End()
{
    FThread.join();
    Q_EMIT Finished();
}

std::unique_ptr<TSearchOutcome> TSearchController::TakeOutcome()
{
    return std::move(FOutcome);
}
