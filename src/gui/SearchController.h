#pragma once

#include "DirScan.h"
#include "SetAside.h"
#include "uQuillonAux.h"

#include <QObject>

#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// How a search lists what it finds.
struct TSearchOptions {
    bool OnlyDuplicates = false; // only the copies are listed
    bool SameMusic = false;      // see TListFindedFiles::SameMusic
};

// What one search found, handed to the window whole once it is over.
struct TSearchOutcome {
    explicit TSearchOutcome(TListPrompts prompts) : Files(std::move(prompts)) {}

    bool Completed = false; // false: it was stopped, or failed, and found nothing to show
    std::exception_ptr Failure;
    TListFindedFiles Files; // filtered and sorted as the window lists them
    // The files it could not read again when their byte was wanted, as named to the user.
    std::vector<std::string> NotReadAgain;
    // The files stopped Deletes left where it looked.
    std::vector<TLeftAside> LeftAside;
};

// Runs one search at a time on a thread of its own, so that the window stays alive meanwhile
// without handling its events inside the search. What the search tells reaches the window as
// signals on the window's thread: how far it got, each file that cannot be opened (the search
// waits for the answer), and its end. Every search started ends with one Finished, whether it
// completed, was stopped or failed.
class TSearchController : public QObject {
    Q_OBJECT
public:
    explicit TSearchController(QObject* parent = nullptr);
    // Stops a running search and waits for its thread.
    ~TSearchController() override;
    TSearchController(const TSearchController&) = delete;
    TSearchController& operator=(const TSearchController&) = delete;

    // Searches as the scan is set (its folder, mask and recursion) and as the options say; prepare
    // sets the scan up further just before it runs. Only while no search runs.
    void Start(const TVrDirScan& scan, TSearchOptions options, const std::function<void(TVrDirScan&)>& prepare);
    // The search stops at its next step, and at once while it waits for an answer; Finished follows.
    void Stop();
    // The answer to CannotOpen: the search goes on with the next file, or stops.
    void Answer(bool goOn);
    // The question could not be put to the user: the search stops and finishes with this failure.
    void Fail(std::exception_ptr failure);
    // What the search that sent Finished found.
    [[nodiscard]] std::unique_ptr<TSearchOutcome> TakeOutcome();

Q_SIGNALS:
    void Progress(const TScanProgress& progress);
    // A file cannot be opened: the user is told in these words, and Answer given.
    void CannotOpen(const std::string& text);
    void Finished();

private:
    // On the search's thread.
    void Run(std::stop_token stop);
    void Ask(const std::string& text);
    // On the window's thread.
    void AskNow(const std::string& text);
    void End();

    // While a search runs, and until it is taken: written by the search's thread, read by the
    // window's once that thread has ended (its Failure under FMutex before).
    std::unique_ptr<TSearchOutcome> FOutcome;
    TVrDirScan FScan;      // the running search's, set before its thread starts
    std::stop_token FStop; // the running search's, set by its thread before the scan runs
    std::mutex FMutex;
    std::condition_variable_any FAnswered;
    bool FAsking = false; // under FMutex: a question waits for its answer
    std::jthread FThread; // last: it ends before everything above goes
};
