#include "VerifyController.h"

#include "Matches.h"

namespace {

// Files read at once: enough to keep a disk busy, few enough to leave the window its share.
constexpr unsigned VerifyThreads = 4;

} // namespace

TVerifyController::TVerifyController(const TMatches& matches, QObject* parent) : QObject(parent), FMatches(matches) {}

TVerifyController::~TVerifyController() = default;

void TVerifyController::Start(std::uint64_t search)
{
    FSearch = search;
    FRounds = {};
    ReadRound();
}

void TVerifyController::Stop()
{
    FVerifier.reset();
}

void TVerifyController::ReadRound()
{
    FVerifier.reset();
    std::optional<TGroupFiles> groups = FRounds.Next(FMatches);
    if (!groups)
        return;
    // Reports cross to the window as queued plain values, and are dropped there when they come
    // from an earlier search; the end is told by the verifier that ended, so that one stopped
    // before it cannot end the one after it.
    const std::uint64_t verifier = ++FVerifierNumber;
    FVerifier = std::make_unique<TVerifier>(
        std::move(*groups),
        [this, search = FSearch](std::vector<TFileContent> contents) {
            QMetaObject::invokeMethod(
                this, [this, search, contents = std::move(contents)] { Q_EMIT Report(search, contents); },
                Qt::QueuedConnection);
        },
        VerifyThreads, TVerifier::TWork::Contents,
        [this, verifier] {
            QMetaObject::invokeMethod(
                this, [this, verifier] { VerifierDone(verifier); }, Qt::QueuedConnection);
        });
}

void TVerifyController::VerifierDone(std::uint64_t verifier)
{
    if (verifier != FVerifierNumber || !FVerifier)
        return;
    const std::exception_ptr failure = FVerifier->Failure();
    FVerifier.reset();
    if (!failure)
        ReadRound(); // what changed while it was read, once more
    Q_EMIT RoundDone(failure);
}
