#include "MidiFileCheck.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <optional>

namespace render
{
namespace
{
// A cursor over bytes [at, end) of the file that never reads past `end`.
struct Cursor
{
    const std::uint8_t* bytes;
    std::size_t at, end;

    bool has(std::size_t count) const { return end - at >= count; }

    std::uint32_t bigEndian(int count)
    {
        std::uint32_t value = 0;
        for (int i = 0; i < count; ++i)
            value = value << 8 | bytes[at++];
        return value;
    }

    // A variable-length number: 7 bits a byte, the top bit set on all but the
    // last byte, and at most four bytes, as the reader takes it.
    std::optional<std::uint32_t> number()
    {
        std::uint32_t value = 0;
        for (int i = 0; i < 4 && at < end; ++i)
        {
            const std::uint8_t byte = bytes[at++];
            value = value << 7 | (byte & 0x7fu);
            if (byte < 0x80)
                return value;
        }
        return std::nullopt;
    }

    bool isTag(std::size_t offset, const char* tag) const
    {
        return end - offset >= 4 && std::equal(tag, tag + 4, bytes + offset);
    }
};

std::string where(int track, std::size_t offset, const std::string& what)
{
    return "track " + std::to_string(track) + ", byte " + std::to_string(offset) + ": " + what;
}

// Events follow one another as "delta-time event". An event is a channel
// message (its status byte may be left out to repeat the previous channel
// status), a meta event "FF type length data", or system-exclusive data.
std::string checkTrack(Cursor track, int number)
{
    // Like the reader, meta and system events leave the running status as it was.
    int runningStatus = 0;
    while (track.at < track.end)
    {
        const std::size_t delta = track.at;
        if (!track.number())
            return where(number, delta, "a delta time runs past the end of the track or is longer than four bytes");
        if (track.at == track.end)
            break; // the reader stops at a delta time that closes the chunk
        const std::size_t start = track.at;
        const int first = track.bytes[track.at++];
        if (first == 0xff)
        {
            const bool typed = track.has(1);
            const int type = typed ? track.bytes[track.at++] : 0;
            const auto length = track.number();
            if (!typed || !length || !track.has(*length))
                return where(number, start, "a meta event runs past the end of the track");
            if (type == 0x51 && *length != 3)
                return where(number, start, "a tempo event holds " + std::to_string(*length) + " bytes, not 3");
            track.at += *length;
        }
        else if (first == 0xf0)
        {
            // The reader does not go by the declared length: it takes the data
            // up to the first byte with its top bit set, which has to be the F7
            // that ends the declared data.
            const auto length = track.number();
            if (!length || !track.has(*length))
                return where(number, start, "the system-exclusive message's declared length"
                                                + (length ? " of " + std::to_string(*length) + " bytes" : std::string())
                                                + " runs past the end of the track");
            const auto* data = track.bytes + track.at;
            const auto* firstStatus = std::find_if(data, data + *length, [](std::uint8_t b) { return b >= 0x80; });
            if (*length == 0 || firstStatus != data + *length - 1 || *firstStatus != 0xf7)
                return where(number, start, "the system-exclusive message is not 7-bit data ending in F7 at its declared length of "
                                                + std::to_string(*length) + " bytes");
            track.at += *length;
        }
        else if (first == 0xf7)
        {
            // A system-exclusive message in several packets, or escaped bytes:
            // the reader takes F7 for a message of its own and the length
            // after it for a delta time, and so misplaces every later event.
            return where(number, start, "a system-exclusive continuation or escape (F7), which cannot be read in place");
        }
        else
        {
            // A channel or system message; a data byte in first place repeats the running status.
            int status = first;
            if (first < 0x80)
            {
                if (runningStatus == 0)
                    return where(number, start, "a data byte with no status before it");
                status = runningStatus;
                --track.at;
            }
            else if (first < 0xf0)
            {
                runningStatus = first;
            }
            const auto length = juce::MidiMessage::getMessageLengthFromFirstByte(static_cast<juce::uint8>(status));
            const auto dataBytes = static_cast<std::size_t>(length - 1);
            if (!track.has(dataBytes))
                return where(number, start, "a message runs past the end of the track");
            track.at += dataBytes;
        }
    }
    return {};
}
} // namespace

std::string checkMidiFraming(const std::uint8_t* bytes, std::size_t size)
{
    Cursor file { bytes, 0, size };
    // The header "MThd" opens the file, or comes within the first 36 bytes of a RIFF wrapper.
    std::size_t header = 0;
    if (file.isTag(0, "RIFF"))
        for (header = 4; header < 32 && !file.isTag(header, "MThd"); header += 4)
        {
        }
    if (!file.isTag(header, "MThd") || size - header < 14)
        return {};
    // The reader takes six bytes of header (format, track count, time
    // division) whatever length the header gives, and the chunks from there.
    file.at = header + 10;
    const auto chunks = static_cast<int>(file.bigEndian(2));
    file.at += 2;
    for (int chunk = 1; chunk <= chunks && file.has(8); ++chunk)
    {
        const std::size_t start = file.at;
        const bool isTrack = file.isTag(start, "MTrk");
        file.at += 4;
        const std::uint32_t length = file.bigEndian(4);
        if (!file.has(length))
            return where(chunk, start, "the chunk claims " + std::to_string(length) + " bytes, but the file ends "
                                           + std::to_string(file.end - file.at) + " bytes later");
        if (isTrack)
            if (auto damage = checkTrack({ bytes, file.at, file.at + length }, chunk); !damage.empty())
                return damage;
        file.at += length;
    }
    return {};
}
} // namespace render
