// The converter's outputs, written together: each file first beside its
// target under a temporary name, then all renamed into place once every one
// is whole, so that a failure on the way leaves the targets as they were.
// A target that is a link is replaced by the new file, never written
// through: what the link names is left alone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class StagedFiles {
public:
    StagedFiles() = default;
    StagedFiles(const StagedFiles&) = delete;
    StagedFiles& operator=(const StagedFiles&) = delete;
    ~StagedFiles() { discard(); }

    // Checks that `target` can be replaced (no directory, no device or FIFO)
    // and writes `bytes` beside it. False with `error`; nothing is left.
    bool add(const std::string& target, const std::vector<std::uint8_t>& bytes, std::string& error);
    // As add(), for a file that another writer makes: an empty file is left
    // beside the target, whose name `writing` gets; the writer replaces it.
    bool reserve(const std::string& target, std::string& writing, std::string& error);
    // Renames every file into place, in the order added. False with `error`
    // when one cannot be; those before it are then in place already, which
    // only a failing file system does after add() succeeded.
    bool commit(std::string& error);
    // Removes the files written and not yet in place.
    void discard();

    // What the target of the file added `index`th was a link to, or "".
    const std::string& link_of(std::size_t index) const { return staged[index].link; }

private:
    struct Staged {
        std::string target, temporary, link;
    };
    bool stage(const std::string& target, const std::vector<std::uint8_t>* bytes, std::string& temporary,
               std::string& error);
    std::vector<Staged> staged;
};

// A temporary folder in which a program can run on data not yet in place:
// links to every entry of `folder` but those named in `left_out`, and the
// files `made` (name, bytes). Removed, with everything in it, when it goes.
class PreviewFolder {
public:
    PreviewFolder() = default;
    PreviewFolder(const PreviewFolder&) = delete;
    PreviewFolder& operator=(const PreviewFolder&) = delete;
    ~PreviewFolder();

    bool make(const std::string& folder, const std::vector<std::string>& left_out,
              const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& made, std::string& error);
    const std::string& path() const { return where; }

private:
    std::string where;
};
