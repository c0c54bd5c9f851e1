#include "DirScan.h"

#include "FolderWalk.h"
#include "Mask.h"
#include "ProbePool.h"

bool TVrDirScan::Execute()
{
    if (!Walk())
        return false;
    if (OnNotify)
        OnNotify();
    return true;
}

bool TVrDirScan::Walk()
{
    // Every file reported is remembered for the walk, and forgotten before the results are
    // handed on: its memory is not held beside theirs.
    TFileIdSet reported;
    FProgress = {};
    FLastProcessed = std::chrono::steady_clock::now();
    std::string root = Path;
    if (root.empty() || root.back() != '/')
        root += '/';

    TProbePool pool(ProbeWorkers, Probe);
    // Declared before the walk, so that however the run ends the walk stops all work on the
    // batch before the batch goes.
    std::unique_ptr<TFolderBatch> batch;
    TFolderWalk walk(root, TrimMask(Mask), Recursive, pool, BeforeEnterFolder);
    for (;;) {
        if (Stopped())
            return false;
        const TFolderWalk::TNext next = walk.Next(batch, ProcessInterval);
        if (next == TFolderWalk::TNext::End)
            break;
        if (next == TFolderWalk::TNext::Wait) {
            ProcessMessages(true);
            continue;
        }
        // The reports of a folder wait for its files to be looked at; the window does not.
        while (!pool.WaitFor(*batch, ProcessInterval)) {
            ProcessMessages(true);
            if (Stopped())
                return false;
        }
        ++FProgress.Folders;
        if (!Report(*batch, reported))
            return false;
        ProcessMessages(false);
    }
    return true;
}

bool TVrDirScan::Report(const TFolderBatch& batch, TFileIdSet& reported)
{
    for (const TProbeJob& job : batch.Jobs) {
        const struct stat& st = job.Stat;
        if (!job.Found || !S_ISREG(st.st_mode))
            continue;
        // One file, one report: a hard link or a file mounted over a second name is the same file.
        if (!reported.Insert(IdOf(st)))
            continue;
        bool cancel = false;
        ++FProgress.Files;
        if (OnLocate) {
            OnLocate(batch.Path,
                     TSearchRec{job.Name, static_cast<std::int64_t>(st.st_size),
                                Probe ? std::optional<TMiddleByte>(job.Result) : std::nullopt, IdOf(st),
                                ModifiedNsOf(st), batch.Id},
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
