// The transfer planner: request validation, the depth-first walk of the source side, the index of what
// exists on the destination side, and the conflict decisions of one request.
#include "transfer/transfer_planner.h"

#include "transfer/transfer_paths.h"

#include <map>
#include <utility>

namespace zorviftp::transfer {

namespace {

// A server could list ever deeper folders; a real tree ends long before this.
constexpr std::size_t kMaxFolderDepth = 256;

// Names go into messages in quotes, so that spaces or odd characters in them stand apart from the
// sentence around them.
std::string quoted(const std::string& text) {
    return "\"" + text + "\"";
}

std::string emptySelectionText(JobType direction) {
    return direction == JobType::Upload ? "Select one or more local files or folders to upload."
                                        : "Select one or more remote files or folders to download.";
}

std::string noDestinationText(JobType direction) {
    return direction == JobType::Upload ? "Open a remote folder to upload into."
                                        : "Open a local folder to download into.";
}

// Why a selected item cannot be planned at all; empty when it can.
std::string itemRefusal(const SourceItem& item) {
    if (item.path.empty()) {
        return "Selected item path is invalid.";
    }
    // The item's own name is checked even when the request carries a destinationName, because
    // run() calls this for each item before it looks at that field.
    const std::string name = itemName(item.path);
    if (name.empty()) {
        return quoted(item.path) + " has no name of its own; open it and select what is inside.";
    }
    // The same name test runs in walkFolder() for listed children, but with another result: a bad
    // child is passed over, while a bad selected item refuses the whole request.
    if (!isSafeListedName(name)) {
        return quoted(name) + " cannot be a name inside the destination folder.";
    }
    return {};
}

// visit() calls this only when the existing kind differs from the source kind. Links that are
// broken or loop end in the default text, together with special files.
std::string inTheWayText(EntryKind existing) {
    switch (existing) {
    case EntryKind::Folder:
        return "A folder of that name is in the way.";
    case EntryKind::File:
        return "A file of that name is in the way.";
    default:
        return "Something that is neither a file nor a folder is in the way.";
    }
}

// What exists in the destination folders the plan touches: each folder is listed once, and what the
// plan itself creates is added, so that two items of the same name meet as a conflict.
class DestinationIndex {
public:
    explicit DestinationIndex(IFolderLister& lister) : lister_(lister) {}

    // Lists the folder unless it is known; false with the reason when it cannot be listed.
    bool load(const std::string& folder, std::string& error) {
        // A folder registered by noteCreatedFolder() counts as known as well, so the lister is not
        // asked about a folder that does not exist yet.
        if (folders_.count(folder) != 0) {
            return true;
        }
        FolderListing listing = lister_.list(folder);
        if (!listing.ok) {
            error = listing.error;
            return false;
        }
        // The map entry is made only after a good listing. A failed one leaves the folder unknown,
        // while an empty but readable folder is stored as known with no names.
        Names& names = folders_[folder];
        for (const FolderEntry& entry : listing.entries) {
            names.emplace(entry.name, entry.kind); // the first entry of a name decides
        }
        return true;
    }

    // The kind of the existing item `name` in a loaded folder, if there is one.
    std::optional<EntryKind> find(const std::string& folder, const std::string& name) const {
        // An unknown folder gives the same answer as a missing item, so a folder has to be loaded
        // or noted as created before its contents are checked, or conflicts in it go unnoticed.
        const auto known = folders_.find(folder);
        if (known == folders_.end()) {
            return std::nullopt;
        }
        const auto found = known->second.find(name);
        if (found == known->second.end()) {
            return std::nullopt;
        }
        return found->second;
    }

    // Overwrites the kind, unlike load(), where the first entry wins. If two selected files from
    // different folders are both named a.txt, the first is noted here and the second then finds a
    // File and goes to decide().
    void note(const std::string& folder, const std::string& name, EntryKind kind) {
        const auto known = folders_.find(folder);
        if (known != folders_.end()) {
            known->second[name] = kind;
        }
    }

    // A folder the plan creates holds nothing yet: no listing needed.
    void noteCreatedFolder(const std::string& path) { folders_[path]; }

private:
    using Names = std::map<std::string, EntryKind>;

    IFolderLister& lister_;
    std::map<std::string, Names> folders_;
};

// Serves a single request: run() moves plan_ out at its end, and the policy, the index and the
// listing cache carry state from item to item. The request and the services are held by reference
// and must outlive the object.
class Planner {
public:
    Planner(const TransferRequest& request, const PlannerServices& services)
        : request_(request), services_(services), upload_(request.direction == JobType::Upload),
          source_(upload_ ? services.local : services.remote),
          destination_(upload_ ? services.remote : services.local), policy_(request.conflictPolicy) {
        // Set before run() checks anything, so a refused plan also tells its direction.
        plan_.direction = request.direction;
    }

    TransferPlan run() {
        if (request_.items.empty()) {
            return refuse(emptySelectionText(request_.direction));
        }
        if (request_.destinationFolder.empty()) {
            return refuse(noDestinationText(request_.direction));
        }
        // All items are checked before the first folder is listed, so one unusable item refuses
        // the request instead of leaving a half-built plan.
        for (const SourceItem& item : request_.items) {
            std::string refusal = itemRefusal(item);
            if (!refusal.empty()) {
                return refuse(std::move(refusal));
            }
        }
        if (!request_.destinationName.empty()) {
            // With several items, the one given name would make them all collide at the
            // destination.
            if (request_.items.size() != 1) {
                return refuse("Only a single item can get a name of its own at the destination.");
            }
            if (!isSafeListedName(request_.destinationName)) {
                return refuse(quoted(request_.destinationName) +
                              " cannot be a name inside the destination folder.");
            }
        }
        // The index compares folder paths as plain strings, so the same trimmed text must be used
        // for load() here and for the lookups in visit().
        const std::string destination = withoutTrailingSlashes(request_.destinationFolder);
        std::string error;
        // Must come before the first visit(), which relies on the index to see what the
        // destination already holds.
        if (!index_.load(destination, error)) {
            return refuse("The destination folder could not be read: " + error);
        }
        for (const SourceItem& item : request_.items) {
            if (plan_.canceled) {
                break;
            }
            const std::string path = withoutTrailingSlashes(item.path);
            FolderEntry entry = selectedEntry(item);
            // Only the name used at the destination changes; `path` still points to the original
            // source. With path /a/report and the name copy, the job reads /a/report and the
            // conflict check looks for copy.
            if (!request_.destinationName.empty()) {
                entry.name = request_.destinationName;
            }
            // Depth 0 marks a selected item, which transferable() treats differently from a listed
            // child, and kNoFolderStep says that no folder step has to succeed before it.
            visit(entry, path, destination, kNoFolderStep, 0);
        }
        // plan_ is a member, so without the move the whole plan would be copied.
        return std::move(plan_);
    }

private:
    TransferPlan refuse(std::string reason) {
        plan_.refusal = std::move(reason);
        return std::move(plan_);
    }

    std::string joinSource(const std::string& folder, const std::string& name) const {
        return upload_ ? joinLocalPath(folder, name) : joinRemotePath(folder, name);
    }

    std::string joinDestination(const std::string& folder, const std::string& name) const {
        return upload_ ? joinRemotePath(folder, name) : joinLocalPath(folder, name);
    }

    // A selected item as its folder's listing shows it (its kind and size); as the window gave it
    // when that folder cannot be listed or does not show it (a server may hide some names).
    FolderEntry selectedEntry(const SourceItem& item) {
        const std::string name = itemName(item.path);
        const std::string parent = parentFolder(item.path);
        auto cached = selectionFolders_.find(parent);
        // The listing is kept per parent folder, failed ones included: fifty files selected in one
        // folder cost one call to the lister, not fifty.
        if (cached == selectionFolders_.end()) {
            cached = selectionFolders_.emplace(parent, source_.list(parent)).first;
        }
        if (cached->second.ok) {
            // The listed entry wins over the caller's isFolder flag, so a selected link that the
            // listing shows as broken or looping is recognized as such in transferable().
            for (const FolderEntry& entry : cached->second.entries) {
                if (entry.name == name) {
                    return entry;
                }
            }
        }
        FolderEntry given;
        given.name = name;
        given.kind = item.isFolder ? EntryKind::Folder : EntryKind::File;
        return given;
    }

    void passOver(const std::string& sourcePath, const std::string& destinationPath, bool isFolder,
                  SkipCause cause, std::string reason) {
        PassedOverItem item = makeItem(sourcePath, destinationPath, isFolder);
        item.cause = cause;
        item.reason = std::move(reason);
        plan_.skipped.push_back(std::move(item));
    }

    void fail(const std::string& sourcePath, const std::string& destinationPath, std::string reason) {
        PlanFailure failure;
        // The walk thinks in source and destination, the plan in local and remote. For an upload
        // the source is the local side; for a download the two are swapped.
        failure.localPath = upload_ ? sourcePath : destinationPath;
        failure.remotePath = upload_ ? destinationPath : sourcePath;
        failure.reason = std::move(reason);
        plan_.failures.push_back(std::move(failure));
    }

    PassedOverItem makeItem(const std::string& sourcePath, const std::string& destinationPath,
                            bool isFolder) const {
        PassedOverItem item;
        item.localPath = upload_ ? sourcePath : destinationPath;
        item.remotePath = upload_ ? destinationPath : sourcePath;
        item.isFolder = isFolder;
        return item;
    }

    // Passes over what cannot be transferred; true when the entry goes on to the conflict check.
    bool transferable(const FolderEntry& entry, const std::string& sourcePath,
                      const std::string& destinationPath, bool selected) {
        // Only File and Folder get through, so the rest of visit() has just these two kinds to
        // deal with. Whatever is stopped here leaves a record in plan_.skipped.
        switch (entry.kind) {
        case EntryKind::File:
            return true;
        case EntryKind::Folder:
            // A folder link inside a remote tree may lead back up it; one the user selected is taken.
            if (!upload_ && entry.isLink && !selected) {
                passOver(sourcePath, destinationPath, true, SkipCause::LinkNotFollowed,
                         "A link to a folder on the server; links inside a folder are not followed.");
                return false;
            }
            return true;
        case EntryKind::LinkLoop:
            passOver(sourcePath, destinationPath, true, SkipCause::LinkLoop, "A link that leads in a loop.");
            return false;
        case EntryKind::BrokenLink:
            passOver(sourcePath, destinationPath, false, SkipCause::NotFileOrFolder,
                     "A link whose target is missing.");
            return false;
        case EntryKind::Special:
        default:
            passOver(sourcePath, destinationPath, false, SkipCause::NotFileOrFolder,
                     "Not a regular file or folder.");
            return false;
        }
    }

    ConflictChoice decide(const std::string& destinationPath, bool isFolder) {
        // policy_ starts as the policy of the request and may have been changed by an earlier
        // remembered answer, which then settles files and folders alike without a question.
        if (policy_ == ConflictPolicy::ReplaceAll) {
            return ConflictChoice::Replace;
        }
        if (policy_ == ConflictPolicy::SkipAll) {
            return ConflictChoice::Skip;
        }
        if (!services_.askConflict) {
            return ConflictChoice::Cancel;
        }
        const ConflictAnswer answer = services_.askConflict(ConflictQuestion{destinationPath, isFolder});
        // Cancel has to be excluded here: the choice below knows only Replace or not, and would
        // turn a remembered cancel into SkipAll.
        if (answer.remember && answer.choice != ConflictChoice::Cancel) {
            policy_ = answer.choice == ConflictChoice::Replace ? ConflictPolicy::ReplaceAll
                                                               : ConflictPolicy::SkipAll;
        }
        return answer.choice;
    }

    // Plans one entry, and through walkFolder() everything below it. The outcome is a job, a skip,
    // a failure or a cancel, written to plan_ rather than returned.
    void visit(const FolderEntry& entry, const std::string& sourcePath, const std::string& destinationFolder,
               std::size_t folderStep, std::size_t depth) {
        const std::string destinationPath = joinDestination(destinationFolder, entry.name);
        if (!transferable(entry, sourcePath, destinationPath, depth == 0)) {
            return;
        }
        const bool isFolder = entry.kind == EntryKind::Folder;
        bool replaces = false;
        if (const std::optional<EntryKind> existing = index_.find(destinationFolder, entry.name)) {
            // A file cannot replace a folder or the other way round, so differing kinds fail at
            // once, without a question and even under ReplaceAll.
            if (*existing != entry.kind) {
                fail(sourcePath, destinationPath, inTheWayText(*existing));
                return;
            }
            switch (decide(destinationPath, isFolder)) {
            case ConflictChoice::Replace:
                // For a folder this means merging: the existing folder is kept and its children go
                // through their own conflict checks in walkFolder().
                replaces = true;
                break;
            case ConflictChoice::Skip:
                // Skipping a folder returns before it is walked, so its whole subtree is covered
                // by this one record.
                passOver(sourcePath, destinationPath, isFolder, SkipCause::ByUser, kSkippedByUser);
                return;
            case ConflictChoice::Cancel:
            default:
                // The flag unwinds the recursion: the loops in walkFolder() and run() test it
                // before they take their next entry.
                plan_.canceled = true;
                plan_.canceledItem = makeItem(sourcePath, destinationPath, isFolder);
                plan_.canceledItem->reason = kCanceledByUser;
                return;
            }
        }

        PlannedJob job;
        job.type = request_.direction;
        job.localPath = upload_ ? sourcePath : destinationPath;
        job.remotePath = upload_ ? destinationPath : sourcePath;
        job.replacesExisting = replaces;
        job.folderStep = folderStep;
        if (!isFolder) {
            // Set for files only. A folder step keeps size 0, which lets totalBytes() add up all
            // jobs without looking at their type.
            job.size = entry.size;
            plan_.jobs.push_back(std::move(job));
            index_.note(destinationFolder, entry.name, EntryKind::File);
            return;
        }
        // The folder's job is not stored yet, because walkFolder() must first find out whether the
        // folder can be read.
        walkFolder(std::move(job), sourcePath, destinationFolder, destinationPath, depth, entry.name);
    }

    void walkFolder(PlannedJob job, const std::string& sourcePath, const std::string& destinationFolder,
                    const std::string& destinationPath, std::size_t depth, const std::string& name) {
        // Selected folders have depth 0, so folders at depths 0 to 255 are walked and one at depth
        // 256 fails, while a file at depth 256 is still planned. The limit also bounds the
        // recursion between visit() and this method.
        if (depth >= kMaxFolderDepth) {
            fail(sourcePath, destinationPath, "Folders are nested too deeply.");
            return;
        }
        // Listed before the step is stored, so an unreadable folder ends as a failure and no empty
        // folder is created for it.
        const FolderListing listing = source_.list(sourcePath);
        if (!listing.ok) {
            fail(sourcePath, destinationPath, "The folder could not be read: " + listing.error);
            return;
        }
        if (job.replacesExisting) {
            std::string error;
            // An existing folder must be loaded so that its children can meet conflicts. With no
            // children in the source there is nothing to compare, and the listing is saved.
            if (!listing.entries.empty() && !index_.load(destinationPath, error)) {
                fail(sourcePath, destinationPath,
                     "What the destination folder holds could not be read: " + error);
                return;
            }
        } else {
            index_.noteCreatedFolder(destinationPath);
        }
        job.createsFolder = true;
        plan_.jobs.push_back(std::move(job));
        // Noted in the parent folder, so a later item of the same name meets this folder as a
        // conflict.
        index_.note(destinationFolder, name, EntryKind::Folder);
        // Taken before the children append their jobs, and kept as an index because the vector may
        // move its elements as it grows. If folder a is job 0 and its subfolder b is job 2, a file
        // in b gets folderStep 2.
        const std::size_t step = plan_.jobs.size() - 1;

        for (const FolderEntry& child : listing.entries) {
            if (plan_.canceled) {
                return;
            }
            const std::string childSource = joinSource(sourcePath, child.name);
            if (!isSafeListedName(child.name)) {
                // No destination path is built from such a name; the record keeps only the source
                // path, and the other side stays empty.
                passOver(childSource, std::string(), child.kind == EntryKind::Folder, SkipCause::UnsafeName,
                         "Its name cannot be a file name inside the destination folder.");
                continue;
            }
            visit(child, childSource, destinationPath, step, depth + 1);
        }
    }

    const TransferRequest& request_;
    const PlannerServices& services_;
    // Member order matters: source_ and destination_ are chosen by upload_, and index_ is built
    // from destination_, so each must be declared after what it reads.
    const bool upload_;
    IFolderLister& source_;
    IFolderLister& destination_;
    ConflictPolicy policy_;
    DestinationIndex index_{destination_};
    std::map<std::string, FolderListing> selectionFolders_;
    TransferPlan plan_;
};

} // namespace

std::uint64_t TransferPlan::totalBytes() const noexcept {
    std::uint64_t total = 0;
    for (const PlannedJob& job : jobs) {
        total += job.size;
    }
    return total;
}

// Jobs that do not create a folder are the files; a folder step adds 0.
std::size_t TransferPlan::fileJobCount() const noexcept {
    std::size_t count = 0;
    for (const PlannedJob& job : jobs) {
        count += job.createsFolder ? 0 : 1;
    }
    return count;
}

// A new Planner per call is what ends a remembered answer and the cached listings with the
// request.
TransferPlan planTransfer(const TransferRequest& request, const PlannerServices& services) {
    return Planner(request, services).run();
}

} // namespace zorviftp::transfer
