// The transfer planner: turns what the user selected (items of one pane, the other pane's open folder as
// the destination, a conflict policy) into the list of steps that moves them: one folder-creation step
// per folder and one job per file, depth first, each folder before its contents. It walks folders and
// checks the destination through injected listers and asks about conflicts through an injected callback,
// so it runs the same on the main thread, on a worker, or in a test. Nothing is moved here.
#pragma once

#include "transfer/folder_lister.h"
#include "transfer/transfer_queue.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zorviftp::transfer {

enum class ConflictPolicy : std::uint32_t { Ask = 0, ReplaceAll = 1, SkipAll = 2 };

enum class ConflictChoice : std::uint32_t { Replace = 0, Skip = 1, Cancel = 2 };

struct SourceItem {
    std::string path; // on the source side: local for an upload, remote for a download
    bool isFolder{false};
};

struct TransferRequest {
    JobType direction{JobType::Upload};
    std::vector<SourceItem> items;
    // The folder the items go into, on the other side: the other pane's open folder, or for a drop the
    // folder row it landed on. Each item keeps its own name inside it.
    std::string destinationFolder;
    ConflictPolicy conflictPolicy{ConflictPolicy::Ask};
    // For a request of one item: the name it gets in the destination folder, when not its own (a file
    // stored under another name). Empty keeps each item's own name.
    std::string destinationName;
};

// An item whose destination exists already.
struct ConflictQuestion {
    std::string destinationPath;
    bool isFolder{false};
};

struct ConflictAnswer {
    ConflictChoice choice{ConflictChoice::Cancel};
    // Use this choice for every further conflict of the same request. A cancel is never remembered.
    bool remember{false};
};

using ConflictAsker = std::function<ConflictAnswer(const ConflictQuestion&)>;

// What the planner works with. `local` and `remote` list folders of their side: the source side is
// walked, the destination side is asked what exists. Without an asker, a conflict under the Ask
// policy cancels the plan: nothing is replaced that nobody agreed to.
struct PlannerServices {
    IFolderLister& local;
    IFolderLister& remote;
    ConflictAsker askConflict;
};

inline constexpr std::size_t kNoFolderStep = static_cast<std::size_t>(-1);

struct PlannedJob {
    JobType type{JobType::Upload};
    std::string localPath;
    std::string remotePath;
    std::uint64_t size{0}; // bytes of the source file; 0 for a folder step
    bool createsFolder{false};
    bool replacesExisting{false}; // the destination exists: overwrite the file, or fill the folder
    // Index in `jobs` of the folder step this item lies in; kNoFolderStep for a selected item. When
    // that step fails, nothing inside it can succeed.
    std::size_t folderStep{kNoFolderStep};
};

enum class SkipCause : std::uint32_t {
    ByUser = 0,     // the conflict answer (or policy) was Skip
    UnsafeName = 1, // a listed name that cannot be a file name in the destination folder
    NotFileOrFolder = 2,
    LinkNotFollowed = 3,
    LinkLoop = 4,
};

struct PassedOverItem {
    std::string localPath; // empty when the name could not become a local path
    std::string remotePath;
    bool isFolder{false};
    SkipCause cause{SkipCause::ByUser};
    std::string reason; // user-readable
};

struct PlanFailure {
    std::string localPath;
    std::string remotePath;
    std::string reason; // user-readable
};

struct TransferPlan {
    JobType direction{JobType::Upload};
    std::vector<PlannedJob> jobs;
    std::vector<PassedOverItem> skipped;
    std::vector<PlanFailure> failures;
    // The user canceled at a conflict: run nothing. The item the question was about is kept, so that
    // its cancel can be recorded; what was planned before stays for the record only.
    bool canceled{false};
    std::optional<PassedOverItem> canceledItem;
    // Why nothing could be planned (empty selection, no destination, an item without a usable name, a
    // destination that cannot be read); empty otherwise.
    std::string refusal;

    [[nodiscard]] bool refused() const noexcept { return !refusal.empty(); }
    [[nodiscard]] bool runnable() const noexcept { return !refused() && !canceled; }
    [[nodiscard]] std::uint64_t totalBytes() const noexcept;
    [[nodiscard]] std::size_t fileJobCount() const noexcept;
};

// The texts a plan uses for skips, so that the queue records them as the rest of the workflow does.
inline constexpr const char* kSkippedByUser = "skipped by user";
inline constexpr const char* kCanceledByUser = "canceled by user";

// Plans one request. Each destination folder is listed at most once, and what the plan itself creates
// counts as existing for the items after it. A remembered conflict answer lasts for this call only.
[[nodiscard]] TransferPlan planTransfer(const TransferRequest& request, const PlannerServices& services);

} // namespace zorviftp::transfer
