#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace render
{
// Walks the events of a standard MIDI file's track chunks the way JUCE's
// reader does, before that reader is trusted with them, and finds the damage
// that would make it lose its place: a chunk longer than what is left of the
// file, an event running past the end of its chunk, and system-exclusive data
// not framed as "F0 length data F7". Returns an empty string, or a message
// naming the track (the chunk's number after the header, from 1) and the
// event's byte offset in the file. Data without a MIDI header passes: the
// reader itself refuses it.
std::string checkMidiFraming(const std::uint8_t* bytes, std::size_t size);
} // namespace render
