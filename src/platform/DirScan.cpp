#include "DirScan.h"

#include "Descriptors.h"
#include "FileIdSet.h"
#include "FileOps.h"
#include "Mask.h"
#include "ProbePool.h"

#include <algorithm>
#include <cassert>
#include <deque>
#include <unordered_map>
#include <vector>

struct TVrDirScan::TReporting {
    TFolderWalk& Walk;
    TProbePool& Pool;
    bool ReadWhereSizesRepeat;
    // Every file reported, remembered for the walk and forgotten before the results are handed
    // on: its memory is not held beside theirs.
    TFileIdSet Reported;
    std::uint32_t Found = 0;             // files found so far
    std::deque<TFolderBatch*> Sequenced; // the walk's batches from the front, not reported yet
    // While a batch is sequenced: the folders of the earlier files it waits for, by their paths
    // (two folders without inodes on one device have one id).
    std::unordered_multimap<std::string, TEarlierFolder*> EarlierFolders;
    // Whether the inode numbers move, by device: asked once for each.
    std::unordered_map<std::uint64_t, bool> InodesMoveOn;
};

bool TVrDirScan::Execute()
{
    if (!Walk())
        return false;
    if (OnNotify)
        OnNotify();
    return true;
}

namespace {

TProbePool::TOpening OpeningFor(TVrDirScan::TProbing probing, bool readCachedAtOnce, bool lookPastTags)
{
    switch (probing) {
    case TVrDirScan::TProbing::None:
        return TProbePool::TOpening::None;
    case TVrDirScan::TProbing::WhereSizesRepeat:
        if (!readCachedAtOnce)
            return TProbePool::TOpening::ReadAsked;
        return lookPastTags ? TProbePool::TOpening::LookPastTags : TProbePool::TOpening::ReadCached;
    case TVrDirScan::TProbing::Every:
        return TProbePool::TOpening::ReadEvery;
    }
    return TProbePool::TOpening::None;
}

} // namespace

bool TVrDirScan::Walk()
{
    FProgress = {};
    FLastProcessed = std::chrono::steady_clock::now();
    std::string root = Path;
    if (root.empty() || root.back() != '/')
        root += '/';

    const TDescriptorBudget budget = DescriptorBudget();
    TProbePool pool(std::min(ProbeWorkers, budget.Readers), OpeningFor(Probing, ReadCachedAtOnce, LookPastTags),
                    budget.OpenTogether);
    TFolderWalk walk(root, TrimMask(Mask), Recursive, pool, budget, BeforeEnterFolder, FolderReadAhead);
    assert(Probing != TProbing::WhereSizesRepeat || Earlier);
    TReporting reporting{walk, pool, Probing == TProbing::WhereSizesRepeat, {}, 0, {}, {}, {}};
    for (;;) {
        if (Stopped())
            return false;
        const std::uint64_t seen = pool.Progress();
        pool.RethrowFailure();
        ReportWalkNotes(walk);
        const bool ended = walk.Ended(); // before the count: the last folder is handed on first
        while (TFolderBatch* next = walk.Peek(reporting.Sequenced.size())) {
            if (!TProbePool::LooksDone(*next))
                break;
            Sequence(reporting, *next);
        }
        // The reports of a folder wait for its reads; the window does not.
        if (!reporting.Sequenced.empty() && TProbePool::ReadsDone(*reporting.Sequenced.front())) {
            const std::unique_ptr<TFolderBatch> batch = walk.PopFront();
            reporting.Sequenced.pop_front();
            ++FProgress.Folders;
            FProgress.LookedAtInRuns = pool.LookedInRuns();
            if (!Report(*batch))
                return false;
            ProcessMessages(false);
            continue;
        }
        if (ended && walk.Count() == 0) {
            ReportWalkNotes(walk); // what the walk noted after they were last asked for
            return true;
        }
        if (!pool.WaitForProgress(seen, ProcessInterval))
            ProcessMessages(true);
    }
}

void TVrDirScan::Sequence(TReporting& reporting, TFolderBatch& batch)
{
    reporting.Sequenced.push_back(&batch);
    batch.FirstFound = reporting.Found;
    if (batch.Folder.Valid()) {
        const auto [known, added] = reporting.InodesMoveOn.try_emplace(batch.Id.Dev, false);
        if (added)
            known->second = InodesMove(batch.Folder.Get());
        batch.InodesMove = known->second;
    }
    std::vector<std::size_t> reads;
    for (std::size_t i = 0; i < batch.Jobs.size(); ++i) {
        TProbeJob& job = batch.Jobs[i];
        if (job.Look != TLook::Opened && job.Look != TLook::CannotOpen)
            continue;
        // One file, one report: a hard link or a file mounted over a second name is the same file.
        if (!reporting.Reported.Insert(job.Identity.Id))
            continue;
        if (batch.InodesMove)
            job.Identity.Id.Ino = kInodeMoves; // a number it will not have when it is read again
        const std::uint32_t foundOrder = reporting.Found++;
        batch.Found.push_back(static_cast<std::uint32_t>(i));
        // A file known by its audio was read as it was found: its size asks for nothing.
        if (!reporting.ReadWhereSizesRepeat || job.Look != TLook::Opened || job.Probe.Size <= 0 || job.Probe.ByAudio())
            continue;
        const TSizeTable::TAnswer answer = Earlier->SizeFound(
            job.Probe.Size, foundOrder, job.Probe.Probed ? std::optional(job.Probe.MiddleByte) : std::nullopt);
        if (answer.First) {
            // Reported as a file of a size met once is, whether read or not: its byte, when read,
            // waits with its size for a second.
            job.Probe = {job.Probe.Size, 0, false};
            continue;
        }
        if (answer.ReadEarlier) {
            const TFileProbe known{job.Probe.Size, answer.EarlierByte.value_or(0), answer.EarlierByte.has_value()};
            ReadEarlier(reporting, *answer.ReadEarlier, known, batch, reads);
        }
        if (!job.Probe.Probed)
            reads.push_back(i);
    }
    reporting.Pool.SubmitReads(batch, reads);
    for (const auto& folder : batch.EarlierFolders)
        reporting.Pool.SubmitEarlierReads(batch, *folder);
    reporting.EarlierFolders.clear();
}

void TVrDirScan::ReadEarlier(TReporting& reporting, std::uint32_t foundOrder, const TFileProbe& known,
                             TFolderBatch& waiting, std::vector<std::size_t>& waitingReads)
{
    const std::int64_t size = known.Size;
    // Still in a folder not reported: read with that folder's files. The folders are sequenced
    // in found order, so the one it was found in is the last that starts at or before it.
    const auto after =
        std::upper_bound(reporting.Sequenced.begin(), reporting.Sequenced.end(), foundOrder,
                         [](std::uint32_t order, const TFolderBatch* b) { return order < b->FirstFound; });
    if (after != reporting.Sequenced.begin()) {
        TFolderBatch* batch = *std::prev(after);
        if (foundOrder - batch->FirstFound < batch->Found.size()) {
            const std::size_t job = batch->Found[foundOrder - batch->FirstFound];
            if (known.Probed)
                batch->Jobs[job].Probe = known; // no read of it is asked for: the pool leaves it be
            else if (batch == &waiting)
                waitingReads.push_back(job);
            else
                reporting.Pool.SubmitReads(*batch, {job});
            return;
        }
    }
    if (known.Probed) {
        waiting.EarlierRead.push_back({foundOrder, known});
        return;
    }
    // Reported already: where it is, the caller knows. The earlier files of one folder are read
    // together, so that the folder is listed once for all of them whose names were not kept.
    const std::optional<TEarlierFile> file = Earlier->WhereIs(foundOrder);
    if (!file)
        return;
    TEarlierFolder* folder = nullptr;
    const auto [from, to] = reporting.EarlierFolders.equal_range(file->Folder);
    for (auto at = from; at != to && !folder; ++at)
        folder = at->second->Id == file->FolderId ? at->second : nullptr;
    if (!folder) {
        folder = waiting.EarlierFolders
                     .emplace_back(std::make_unique<TEarlierFolder>(TEarlierFolder{file->Folder, file->FolderId, {}}))
                     .get();
        reporting.EarlierFolders.emplace(file->Folder, folder);
    }
    TFileIdentity identity = file->Identity;
    identity.Size = size;
    folder->Files.push_back({foundOrder, file->Name, identity, {{size, 0, false}}});
}

void TVrDirScan::ReportWalkNotes(TFolderWalk& walk)
{
    for (const TFolderFailure& failure : walk.TakeFailures()) {
        if (OnFolderFailed)
            OnFolderFailed(failure);
    }
    for (const TLeftAside& file : walk.TakeLeftAside()) {
        if (OnLeftAside)
            OnLeftAside(file);
    }
}

bool TVrDirScan::Report(const TFolderBatch& batch)
{
    for (const auto& [foundOrder, probe] : batch.EarlierRead)
        Earlier->EarlierRead(foundOrder, probe);
    for (const auto& folder : batch.EarlierFolders) {
        for (const TEarlierRead& read : folder->Files) {
            if (read.Read.Why != TNotReadAgain::No && OnReadFailed)
                OnReadFailed({folder->Path, read.Name, read.Identity.Size, WhyNotReadAgain(read.Read)});
            Earlier->EarlierRead(read.FoundOrder, read.Read.Probe);
        }
    }
    // The files of this folder whose reads failed, the first of a size among them.
    for (const std::uint32_t i : batch.Found) {
        const TProbeJob& job = batch.Jobs[i];
        if (job.NotReadAgain != TNotReadAgain::No && OnReadFailed) {
            OnReadFailed({batch.Path, batch.Names[i], job.Identity.Size,
                          WhyNotReadAgain({job.Probe, job.NotReadAgain, job.ReadError})});
        }
    }
    const TFileId folderId{batch.Id.Dev, batch.InodesMove ? kInodeMoves : batch.Id.Ino};
    for (std::size_t k = 0; k < batch.Found.size(); ++k) {
        const std::uint32_t i = batch.Found[k];
        const TProbeJob& job = batch.Jobs[i];
        bool cancel = false;
        ++FProgress.Files;
        if (OnLocate) {
            const auto foundOrder = static_cast<std::uint32_t>(batch.FirstFound + k);
            OnLocate(batch.Path,
                     TSearchRec{batch.Names[i], foundOrder, job.Probe, job.Look == TLook::CannotOpen, job.Identity,
                                folderId},
                     cancel);
        }
        if (cancel || Stopped())
            return false;
        ProcessMessages(false);
    }
    return true;
}

bool TVrDirScan::Stopped() const
{
    return ShouldStop && ShouldStop();
}

void TVrDirScan::ProcessMessages(bool force)
{
    const auto now = std::chrono::steady_clock::now();
    if (!OnProcessMessages || (!force && now - FLastProcessed < ProcessInterval))
        return;
    OnProcessMessages(FProgress);
    FLastProcessed = std::chrono::steady_clock::now();
}
