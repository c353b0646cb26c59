/*
 * Runs folder-wide preset changes one after another on a single background thread. Callers fill an
 * OptionWrite and hand it to the one Writer, which either puts it in place of a matching entry
 * still waiting or appends it. The worker takes entries from the front and makes them with the
 * mutex released. The queue and both flags are guarded by that mutex, and one condition variable
 * serves the worker and the threads waiting for idle.
 */
#include "processor/PresetWriteQueue.h"
#include "processor/StoredOptions.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace
{
    // An option for every preset of the folder, or (with a list) the tidy of the list.
    struct OptionWrite
    {
        juce::File folder;
        juce::var value;
        juce::String key, group;
        PresetFiles::List tidyList;
        int tidyFrom = 0;
        bool isTidy = false;

        // For a tidy, key and group stay empty, so the folder alone decides. Value and list are
        // left out on purpose: they are what the newer entry brings.
        bool replaces (const OptionWrite& other) const
        {
            return isTidy == other.isTidy && folder == other.folder && key == other.key && group == other.group;
        }

        void make() const
        {
            if (isTidy)
                (void) PresetFiles::tidyPresetFiles (tidyList, tidyFrom);
            else
                StoredOptions::writeToAllPresets (folder, value, key, group);
        }
    };

    class Writer
    {
    public:
        ~Writer()
        {
            // The process is ending: let what is queued reach the files, within reason.
            waitUntilIdle (5000);

            {
                const std::lock_guard<std::mutex> lock (mutex);
                stopping = true;
            }

            // Wakes the worker so that it sees stopping. The join then lets a write already under
            // way finish, while entries still queued after the wait are dropped.
            changed.notify_all();

            if (worker.joinable())
                worker.join();
        }

        void add (OptionWrite write)
        {
            {
                const std::lock_guard<std::mutex> lock (mutex);

                for (auto& waiting : queue)
                {
                    if (waiting.replaces (write))
                    {
                        // The newer entry keeps the older one's place: with A=1, B=2 waiting,
                        // adding A=3 leaves A=3, B=2. No wake-up is needed, as the queue was not
                        // empty before.
                        waiting = std::move (write);
                        return;
                    }
                }

                queue.push_back (std::move (write));

                if (! worker.joinable())
                    worker = std::thread ([this] { run(); });
            }

            // Must reach all waiters: waking just one could pick a thread in waitUntilIdle and
            // leave the worker asleep.
            changed.notify_all();
        }

        bool waitUntilIdle (int timeoutMs)
        {
            std::unique_lock<std::mutex> lock (mutex);
            return changed.wait_for (lock, std::chrono::milliseconds (juce::jmax (0, timeoutMs)),
                                     [this] { return queue.empty() && ! writing; });
        }

    private:
        void run()
        {
            std::unique_lock<std::mutex> lock (mutex);

            for (;;)
            {
                changed.wait (lock, [this] { return stopping || ! queue.empty(); });

                if (stopping || queue.empty())
                    return;

                auto write = std::move (queue.front());
                queue.pop_front();
                // Set before the mutex is released, or waitUntilIdle would see an empty queue and
                // report idle during the last write.
                writing = true;
                lock.unlock();

                write.make();

                lock.lock();
                writing = false;
                changed.notify_all();
            }
        }

        std::mutex mutex;
        std::condition_variable changed;
        std::deque<OptionWrite> queue;
        bool writing = false;
        bool stopping = false;
        std::thread worker;
    };

    Writer& writer()
    {
        static Writer instance;
        return instance;
    }
}

void PresetWriteQueue::add (const juce::File& presetFolder, const juce::var& value,
                            const juce::String& key, const juce::String& group)
{
    OptionWrite write;
    write.folder = presetFolder;
    write.value = value;
    write.key = key;
    write.group = group;
    writer().add (std::move (write));
}

void PresetWriteQueue::addTidy (const PresetFiles::List& orderedList, int fromPosition)
{
    // Also covers an empty list, and keeps the getReference below within the list's end.
    if (fromPosition >= orderedList.size())
        return;

    OptionWrite write;
    write.folder = orderedList.getReference (fromPosition).getParentDirectory();
    write.tidyList = orderedList;
    write.tidyFrom = fromPosition;
    write.isTidy = true;
    writer().add (std::move (write));
}

bool PresetWriteQueue::waitUntilIdle (int timeoutMs)
{
    return writer().waitUntilIdle (timeoutMs);
}
