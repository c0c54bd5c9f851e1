#pragma once

#include "FileContents.h"
#include "Verifier.h"

#include <QObject>

#include <cstdint>
#include <exception>
#include <memory>
#include <vector>

class TMatches;

// Reads the flagged files of the window's matches on threads of its own, in rounds
// (TVerifyRounds), and tells the window what was found, as signals on the window's thread.
// Each round reads what the matches, taught by the window meanwhile, do not know yet.
class TVerifyController : public QObject {
    Q_OBJECT
public:
    // The matches are read on the window's thread, between the rounds.
    explicit TVerifyController(const TMatches& matches, QObject* parent = nullptr);
    ~TVerifyController() override;
    TVerifyController(const TVerifyController&) = delete;
    TVerifyController& operator=(const TVerifyController&) = delete;

    // Starts the rounds over, for the files of this search; a reading that runs stops first.
    void Start(std::uint64_t search);
    // Stops the reading; what it found and was told stays told.
    void Stop();
    [[nodiscard]] bool Running() const { return FVerifier != nullptr; }

Q_SIGNALS:
    // What was read of some files, for the files of that search.
    void Report(std::uint64_t search, const std::vector<TFileContent>& contents);
    // A round ended: the next one began, or the reading is over; or it failed, and stopped.
    void RoundDone(std::exception_ptr failure);

private:
    // Reads what is not known yet, when a round is left.
    void ReadRound();
    void VerifierDone(std::uint64_t verifier);

    const TMatches& FMatches;
    TVerifyRounds FRounds;
    std::uint64_t FSearch = 0;         // what the reports belong to
    std::uint64_t FVerifierNumber = 0; // which verifier runs
    std::unique_ptr<TVerifier> FVerifier;
};
