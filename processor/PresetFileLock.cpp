#include "processor/PresetFileLock.h"

#include <array>
#include <chrono>
#include <mutex>

#if JUCE_WINDOWS
 #include <juce_events/juce_events.h>
#else
 #include <fcntl.h>
 #include <sys/file.h>
 #include <unistd.h>
#endif

const char* const PresetFileLock::lockFolderName = ".locks";

namespace
{
    // Threads of this process first meet on a mutex chosen by the file's path, so the
    // cross-process lock is only ever taken by one thread of the process at a time.
    std::timed_mutex& mutexFor (const juce::File& file)
    {
        static std::array<std::timed_mutex, 64> stripes;
        const auto hash = (size_t) file.getFullPathName().hashCode64();
        return stripes[hash % stripes.size()];
    }

    juce::File lockFileFor (const juce::File& presetFile)
    {
        return presetFile.getParentDirectory().getChildFile (PresetFileLock::lockFolderName)
                         .getChildFile (presetFile.getFileName() + ".lock");
    }
}

struct PresetFileLock::InProcess
{
    explicit InProcess (std::timed_mutex& m) : mutex (m) {}
    ~InProcess() { mutex.unlock(); }
    std::timed_mutex& mutex;
};

#if JUCE_WINDOWS
struct PresetFileLock::CrossProcess
{
    explicit CrossProcess (const juce::File& lockFile)
        : lock ("T604Preset" + juce::String::toHexString (lockFile.getFullPathName().toLowerCase().hashCode64())) {}

    bool acquire (int timeoutMs) { return entered = lock.enter (timeoutMs); }
    ~CrossProcess() { if (entered) lock.exit(); }

    juce::InterProcessLock lock;
    bool entered = false;
};
#else
struct PresetFileLock::CrossProcess
{
    explicit CrossProcess (const juce::File& lockFile)
    {
        (void) lockFile.getParentDirectory().createDirectory();
        fd = ::open (lockFile.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    }

    // A folder where no lock file can be made (read-only) cannot be written either: the
    // in-process hold is then all that is needed.
    bool acquire (int timeoutMs)
    {
        if (fd < 0)
            return true;

        const auto giveUpAt = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);

        for (;;)
        {
            if (::flock (fd, LOCK_EX | LOCK_NB) == 0)
                return true;

            if (std::chrono::steady_clock::now() >= giveUpAt)
                return false;

            juce::Thread::sleep (1);
        }
    }

    ~CrossProcess()
    {
        if (fd >= 0)
            ::close (fd);   // releases the lock
    }

    int fd = -1;
};
#endif

PresetFileLock::PresetFileLock (const juce::File& presetFile, int timeoutMs)
{
    auto& mutex = mutexFor (presetFile);

    if (! mutex.try_lock_for (std::chrono::milliseconds (timeoutMs)))
        return;

    inProcess = std::make_unique<InProcess> (mutex);
    crossProcess = std::make_unique<CrossProcess> (lockFileFor (presetFile));
    locked = crossProcess->acquire (timeoutMs);

    if (! locked)
    {
        crossProcess.reset();
        inProcess.reset();
    }
}

PresetFileLock::~PresetFileLock()
{
    crossProcess.reset();
    inProcess.reset();
}
