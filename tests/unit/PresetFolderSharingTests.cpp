/*
 * Checks that several writers can share a preset folder, with one lock for each file. Rewrites are
 * detected by comparing file identifiers before and after an operation, because replacing a file
 * changes its identifier even if the content is the same. Competing writers are played by a thread
 * that holds a PresetFileLock, or by a direct flock on the lock file. Option writes may be queued,
 * so tests wait for them before looking at the files.
 */
#include <gtest/gtest.h>

#include "processor/OptionKeys.h"
#include "processor/PluginProcessor.h"
#include "processor/PresetFileLock.h"
#include "processor/PresetFiles.h"
#include "processor/ProcessWideValues.h"
#include "tests/unit/TempDocumentsFolder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace
{
    const juce::String group { "EXTRA" };

    // Includes the hiss-dim key as a parameter, so a write of that option finds the key taken and
    // has nothing to add.
    juce::String presetXml (const juce::String& extra = {})
    {
        return "<T604><PARAM id=\"bq_t604_deciblend_sldr\" value=\"50\"/><PARAM id=\"bq_t604_hissdim_sldr\" value=\"0\"/>"
               + extra + "</T604>";
    }

    // The inode of each preset: a replacement of the file gives it a new one.
    juce::StringPairArray identities (const juce::File& folder)
    {
        // Keyed by file name, so a test can look up one file or compare two whole folders as text.
        juce::StringPairArray ids;
        for (const auto& f : PresetFiles::listPresetFiles (folder))
            ids.set (f.getFileName(), juce::String ((juce::int64) f.getFileIdentifier()));
        return ids;
    }

    // Holds one preset file's lock on another thread, as a writer in the middle of its
    // read-modify-write, until released.
    class HeldFile
    {
    public:
        explicit HeldFile (const juce::File& file)
            : holder ([this, file]
                      {
                          // Declared before the mutex guard, so it is destroyed after it: the file
                          // stays locked for as long as the thread waits below.
                          const PresetFileLock lock (file);
                          std::unique_lock<std::mutex> l (mutex);
                          // Records whether the lock was really obtained; if not, the thread still
                          // waits to be released.
                          held = lock.isLocked();
                          changed.notify_all();
                          changed.wait (l, [this] { return released; });
                      })
        {
            std::unique_lock<std::mutex> l (mutex);
            // The time limit keeps a test from hanging when the lock can't be had; isHeld() then
            // returns false.
            changed.wait_for (l, std::chrono::seconds (5), [this] { return held; });
        }

        ~HeldFile() { release(); }

        // Can be called more than once, as the destructor calls it too: after the first join the
        // thread is no longer joinable.
        void release()
        {
            {
                // The mutex must be free again before the join, since the thread needs it to wake
                // up and finish.
                const std::lock_guard<std::mutex> l (mutex);
                released = true;
            }
            changed.notify_all();
            if (holder.joinable())
                holder.join();
        }

        bool isHeld() { const std::lock_guard<std::mutex> l (mutex); return held; }

    private:
        std::mutex mutex;
        std::condition_variable changed;
        bool held = false, released = false;
        // Declared last so that the mutex, condition and flags exist before the thread starts
        // using them.
        std::thread holder;
    };

    class PresetFolderSharingTest : public ::testing::Test
    {
    protected:
        // The hiss-dim value is process-wide and would otherwise carry over between tests.
        void SetUp() override { ProcessWideValues::hissDim = 0.0f; }
        void TearDown() override { ProcessWideValues::hissDim = 0.0f; }

        TempDocumentsFolder docs;
    };
}

TEST_F (PresetFolderSharingTest, FilesWhoseContentWouldNotChangeAreNotRewritten)
{
    // The index of 3 is out of date: with Default at 0 and Bare at 1, Other becomes 2, so the
    // first tidy has to rewrite it.
    docs.writePreset ("Other", presetXml ("<EXTRA id=\"bq_t604_presetindex\" value=\"3\"/>"));
    docs.writePreset ("Bare", presetXml());
    auto first = std::make_unique<PluginProcessor>();     // tidies: every file changes once
    ASSERT_TRUE (first->waitForOptionWrites (5000));
    const auto tidied = identities (docs.presetFolder());
    // The two files above and the Default that the first instance created.
    ASSERT_EQ (tidied.size(), 3);

    // A second tidy, a hiss-dim write (its key is a parameter in every file) and a repeated
    // option value change nothing.
    first->writeOptionToAllPresets (ProcessWideValues::hissDim.load() + 1.0, OptionKeys::hissDim, group);
    PluginProcessor second;
    second.prepareToPlay (48000.0, 512);
    // Without this wait a rewrite still in the queue would be missed by the comparison.
    ASSERT_TRUE (second.waitForOptionWrites (5000));
    EXPECT_EQ (identities (docs.presetFolder()).getDescription(), tidied.getDescription());

    // A real change replaces the files it changes; the same value again replaces none.
    second.writeOptionToAllPresets (2, OptionKeys::meterTheme, group);
    ASSERT_TRUE (second.waitForOptionWrites (5000));
    const auto changed = identities (docs.presetFolder());
    for (auto name : { "Default.T604Preset", "Other.T604Preset", "Bare.T604Preset" })
        EXPECT_NE (changed[name], tidied[name]) << name;
    EXPECT_EQ (TempDocumentsFolder::optionIn (docs.presetFile ("Other"), OptionKeys::meterTheme), "2");

    second.writeOptionToAllPresets (2, OptionKeys::meterTheme, group);
    ASSERT_TRUE (second.waitForOptionWrites (5000));
    EXPECT_EQ (identities (docs.presetFolder()).getDescription(), changed.getDescription());
    first.reset();
}

TEST_F (PresetFolderSharingTest, OtherFilesAreReadAndWrittenWhileOneIsHeld)
{
    docs.writePreset ("Default", presetXml ("<EXTRA id=\"bq_t604_fxdim_btn\" value=\"2\"/>"));
    const auto other = docs.writePreset ("Other", presetXml ("<EXTRA id=\"bq_t604_presetname\" value=\"Other\"/>"));
    // Constructed before the file is held, so that its tidy does not run into the lock.
    PluginProcessor processor;

    {
        // A folder-wide rewrite stands at "Other" for as long as this holds it.
        HeldFile held (other);
        // If the lock was not obtained, the checks below would prove nothing.
        ASSERT_TRUE (held.isHeld());
        // Queued so that this thread stays free to use Default while the write is stuck at the
        // held file.
        processor.queueGlobalOptionWrite (2, OptionKeys::meterTheme, group);

        EXPECT_EQ (processor.readStoredOption (OptionKeys::fxDim, group).toString(), "2");
        processor.writeDefaultPresetOption (1000, OptionKeys::windowWidth, group);
        EXPECT_EQ (processor.readStoredOption (OptionKeys::windowWidth, group).toString(), "1000");

        // The generous limit allows for the queued write having Default locked for a moment.
        const PresetFileLock defaultLock (docs.presetFile ("Default"), 2000);
        EXPECT_TRUE (defaultLock.isLocked());
        // This one is expected to fail, so a short limit is enough. The locks in this block are
        // released in reverse order, the held file last.
        const PresetFileLock otherLock (other, 50);
        EXPECT_FALSE (otherLock.isLocked());
    }

    // Released: the queued write reaches the held file too.
    ASSERT_TRUE (processor.waitForOptionWrites (10000));
    EXPECT_EQ (TempDocumentsFolder::optionIn (other, OptionKeys::meterTheme), "2");
    EXPECT_EQ (TempDocumentsFolder::optionIn (docs.presetFile ("Default"), OptionKeys::meterTheme), "2");
}

TEST_F (PresetFolderSharingTest, AFileLockedByAnotherProcessIsWaitedForAndNotWrittenPastIt)
{
    const auto other = docs.writePreset ("Other", presetXml ("<EXTRA id=\"bq_t604_presetname\" value=\"Other\"/>"));
    const auto lockFile = other.getParentDirectory().getChildFile (PresetFileLock::lockFolderName)
                                                     .getChildFile (other.getFileName() + ".lock");
    {
        // The scope gives the lock back, so that the flock below can succeed.
        const PresetFileLock first (other);        // makes the lock file
        ASSERT_TRUE (first.isLocked());
    }
    ASSERT_TRUE (lockFile.existsAsFile());

    // Another process's lock: its own open file description on the same lock file.
    const int fd = ::open (lockFile.getFullPathName().toRawUTF8(), O_RDWR);
    ASSERT_GE (fd, 0);
    // LOCK_NB makes the call fail at once instead of blocking if the lock above had not been
    // released.
    ASSERT_EQ (::flock (fd, LOCK_EX | LOCK_NB), 0);

    const PresetFileLock blocked (other, 50);
    EXPECT_FALSE (blocked.isLocked());
    const auto before = other.loadFileAsString();
    // The edit would add an attribute, so going ahead without the lock would show in the file's
    // text as well as in the return value.
    EXPECT_FALSE (PresetFiles::rewriteFile (other, [] (juce::XmlElement& xml) { xml.setAttribute ("x", 1); }, 50))
        << "a read-modify-write must not go past another process's hold";
    EXPECT_EQ (other.loadFileAsString(), before);

    ::close (fd);
    // Closing the only descriptor ended the flock, so the same file can be locked again.
    EXPECT_TRUE (PresetFileLock (other, 1000).isLocked());

    // The lock files live in a hidden folder, outside the listing.
    EXPECT_EQ (PresetFiles::listPresetFiles (docs.presetFolder()).size(), 1);
}
