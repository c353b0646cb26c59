// Paints the plug-in's embedded pictures into a folder, and optionally a contact sheet and page
// previews for review. Usage:
//   T604AssetPainter --out DIR --font FONT.otf [--contact-sheet FILE.png] [--threads N]
#include "tools/AssetPainter/ArtKit.h"
#include "tools/AssetPainter/AssetCatalogue.h"
#include "tools/AssetPainter/ContactSheet.h"

#include <iostream>
#include <thread>

// Runs in one pass and stops at the first failure: read the options, load the font, paint the
// whole catalogue in memory, write it out, then build the optional sheet. It returns 2 for missing
// options, 1 when reading, painting or writing fails, and 0 otherwise.
int main (int argc, char** argv)
{
    juce::String outDir, fontPath, sheetPath;
    int threads = 4;

    // Options are read as pairs of key and value, so a last key without a value is dropped, an
    // unknown key is skipped together with its value, and a repeated key keeps the later value.
    for (int i = 1; i + 1 < argc; i += 2)
    {
        const juce::String key (argv[i]), value (argv[i + 1]);
        if (key == "--out") outDir = value;
        else if (key == "--font") fontPath = value;
        else if (key == "--contact-sheet") sheetPath = value;
        else if (key == "--threads") threads = value.getIntValue();
    }

    if (outDir.isEmpty() || fontPath.isEmpty())
    {
        std::cerr << "usage: T604AssetPainter --out DIR --font FONT.otf [--contact-sheet FILE.png] [--threads N]\n";
        return 2;
    }

    juce::MemoryBlock fontData;
    if (! juce::File (fontPath).loadFileAsData (fontData))
    {
        std::cerr << "AssetPainter: cannot read the font " << fontPath << "\n";
        return 1;
    }
    auto face = juce::Typeface::createSystemTypefaceFor (fontData.getData(), fontData.getSize());
    if (face == nullptr)
    {
        std::cerr << "AssetPainter: the font " << fontPath << " does not load\n";
        return 1;
    }
    ArtKit::setTypeface (face);

    AssetCatalogue catalogue;
    if (! catalogue.paintAll (threads))
        return 1;

    const juce::File folder (outDir);
    if (! catalogue.writeAll (folder))
    {
        std::cerr << "AssetPainter: cannot write into " << outDir << "\n";
        return 1;
    }

    if (sheetPath.isNotEmpty())
    {
        const juce::File sheetFile (sheetPath);
        const auto dir = sheetFile.getParentDirectory();
        // The chain of || ends at the first picture that cannot be written, and the previews after
        // it are then not painted. With --contact-sheet art/sheet.png the previews land in art
        // beside the sheet, under fixed names.
        if (! AssetCatalogue::writePng (ContactSheet::sheet (catalogue), sheetFile)
            || ! AssetCatalogue::writePng (ContactSheet::mainPagePreview (catalogue), dir.getChildFile ("preview_main.png"))
            || ! AssetCatalogue::writePng (ContactSheet::lowerBarPreview (catalogue), dir.getChildFile ("preview_bar.png"))
            || ! AssetCatalogue::writePng (ContactSheet::tapePagePreview (catalogue), dir.getChildFile ("preview_fx.png")))
        {
            std::cerr << "AssetPainter: cannot write the contact sheet\n";
            return 1;
        }
    }
    return 0;
}
