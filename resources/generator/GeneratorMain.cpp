// Writes the named drawings into a folder: vnt_asset_generator <folder> <file>...
// Fails (exit code 1) for a name no drawing is registered for, or a file it cannot write.

#include <iostream>

#include "AssetRegistry.h"

int main (int argc, char* argv[])
{
    if (argc < 2)
    {
        std::cerr << "usage: vnt_asset_generator <folder> <file>...\n";
        return 2;
    }

    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    folder.createDirectory();
    int status = 0;

    for (int i = 2; i < argc; ++i)
    {
        const juce::String name (argv[i]);
        const auto found = vantor::assets::registry().find (name);
        if (found == vantor::assets::registry().end())
        {
            std::cerr << "no drawing registered for " << name << "\n";
            status = 1;
            continue;
        }

        const auto bytes = found->second();
        if (bytes.isEmpty() || ! folder.getChildFile (name).replaceWithData (bytes.getData(), bytes.getSize()))
        {
            std::cerr << "could not write " << name << "\n";
            status = 1;
        }
    }

    return status;
}
