#pragma once
// The one VST2 declaration the framework's VST3 wrapper uses when its class ids and state
// replace a VST2 plug-in: the bank chunk header that precedes the plug-in's own state.
// Included by the wrapper inside its own namespace. Layout: eight 32-bit big-endian header
// words, 124 reserved bytes, then the chunk's size and its bytes (the chunk starts at 160).

struct fxBank
{
    int chunkMagic;
    int byteSize;
    int fxMagic;
    int version;
    int fxID;
    int fxVersion;
    int numPrograms;
    int currentProgram;
    char future[124];
    union
    {
        struct
        {
            int size;
            char chunk[8];
        } data;
    } content;
};

static_assert(sizeof(int) == 4, "the bank header holds 32-bit words");
static_assert(__builtin_offsetof(fxBank, content) == 156, "the chunk data starts at byte 160");
