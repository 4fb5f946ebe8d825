#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

/**
    A golden render written by tests/reference/voices_reference.py: little-endian, the magic "KVGR",
    uint32 column count, uint32 frame count, float64 sample rate, then frames x columns float64 values.
*/
struct GoldenFixture
{
    int columns = 0;
    int frames = 0;
    double sampleRate = 0.0;
    std::vector<double> values;

    /** Value of a column at a frame. */
    double at (int frame, int column) const { return values[(size_t) frame * (size_t) columns + (size_t) column]; }

    /** Reads tests/data/voices/<name>; returns false when the file is missing, malformed, or longer or
        shorter than its header says. The fixtures are little-endian, as is every machine this builds on. */
    bool load (const std::string& name)
    {
        std::ifstream in (std::string (KARVELON_TEST_DATA) + "/voices/" + name, std::ios::binary);
        char magic[4] {};
        std::uint32_t header[2] {};
        if (! in.read (magic, 4) || std::memcmp (magic, "KVGR", 4) != 0 ||
            ! in.read ((char*) header, sizeof (header)) || ! in.read ((char*) &sampleRate, sizeof (sampleRate)))
            return false;

        columns = (int) header[0];
        frames = (int) header[1];
        values.resize ((size_t) columns * (size_t) frames);
        return in.read ((char*) values.data(), (std::streamsize) (values.size() * sizeof (double))) &&
               in.peek() == std::char_traits<char>::eof();
    }
};
