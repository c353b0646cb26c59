#pragma once

#include <juce_graphics/juce_graphics.h>

class AssetCatalogue;

// Images for checking the art: one sheet with every asset (strips shown by a few sampled frames), and the three
// pages assembled from their pictures as the editor places them.
class ContactSheet
{
public:
    static juce::Image sheet (const AssetCatalogue& catalogue);
    static juce::Image mainPagePreview (const AssetCatalogue& catalogue);
    static juce::Image lowerBarPreview (const AssetCatalogue& catalogue);
    static juce::Image tapePagePreview (const AssetCatalogue& catalogue);
};
