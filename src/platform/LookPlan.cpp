/*
 * Turns known facts into a plan from the arguments alone, keeping no state; without a ring, files
 * and reads go singly.
 */
#include "LookPlan.h"

TOpenHow OpenHowOf(const TLookFacts& facts, std::size_t files, bool ringOffered)
{
    if (facts.Opening == TOpening::None)
        return TOpenHow::ByName;
    // LookPastTags and ReadEvery fail both tests, so even 8 files with a ring go Alone.
    const bool runsPay =
        facts.Opening == TOpening::ReadAsked || (facts.Opening == TOpening::ReadCached && !facts.PagesBelow);
    return runsPay && files > 1 && ringOffered ? TOpenHow::Together : TOpenHow::Alone;
}

TByteRead ByteReadOf(const TLookFacts& facts, std::int64_t size)
{
    // Tested before the switch, so even ReadEvery reads nothing at size 0.
    if (size <= 0)
        return TByteRead::WhenAsked;
    switch (facts.Opening) {
    case TOpening::None:
    case TOpening::ReadAsked:
        return TByteRead::WhenAsked;
    case TOpening::ReadCached:
    case TOpening::LookPastTags: // a file whose audio cannot be told
        return facts.PagesBelow ? TByteRead::NowIfSizeSeen : TByteRead::NowIfInMemory;
    case TOpening::ReadEvery:
        return TByteRead::Now;
    }
    // Reached only by a value outside the named enumerators.
    return TByteRead::WhenAsked;
}

TReadHow ReadHowOf(std::size_t reads, bool ringOffered)
{
    return reads > 1 && ringOffered ? TReadHow::InFlight : TReadHow::Alone;
}
