#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// Exclusive hold on one preset file for one read-modify-write or one save, between the
// threads of this process and between processes sharing the folder (other hosts, plug-in
// sandboxes). Readers that only load a file need no hold: every writer replaces a file whole.
//
// The cross-process part is an advisory lock on a small file in the hidden ".locks" folder
// beside the preset; the lock files are never deleted, so two writers always lock the same one.
// Never hold two of these at once.
class PresetFileLock
{
public:
    explicit PresetFileLock (const juce::File& presetFile, int timeoutMs = defaultTimeoutMs);
    ~PresetFileLock();

    // False when another writer kept the file for longer than the timeout.
    bool isLocked() const noexcept { return locked; }

    static constexpr int defaultTimeoutMs = 5000;
    static const char* const lockFolderName;

private:
    struct InProcess;
    struct CrossProcess;

    std::unique_ptr<InProcess> inProcess;
    std::unique_ptr<CrossProcess> crossProcess;
    bool locked = false;

    JUCE_DECLARE_NON_COPYABLE (PresetFileLock)
};
