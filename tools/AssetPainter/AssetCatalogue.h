#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <map>
#include <vector>

class TapeMachinePainter;

// Every drawn asset, by identifier, with the painter that makes it; paints them on a few threads
// and checks each result against the size and frame count the plug-in expects.
class AssetCatalogue
{
public:
    struct Entry
    {
        juce::String identifier;
        int width, height, frames;
        juce::Image image;
    };

    AssetCatalogue();
    ~AssetCatalogue();

    // Paints everything; false (with a message on stderr) if a picture came out at the wrong size.
    bool paintAll (int threads);
    bool writeAll (const juce::File& folder) const;

    const std::vector<Entry>& entries() const { return items; }
    const juce::Image& image (const juce::String& identifier) const;
    const TapeMachinePainter& tapeMachine() const { return *machine; }

    static juce::String fileNameFor (const juce::String& identifier);
    static bool writePng (const juce::Image& image, const juce::File& file);

private:
    std::vector<Entry> items;
    std::map<juce::String, std::function<juce::Image()>> painters;
    std::unique_ptr<TapeMachinePainter> machine;
};
