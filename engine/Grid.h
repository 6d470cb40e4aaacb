#pragma once

namespace veltrane
{
// Frames are rendered in runs that never cross a boundary of the grid of
// cells of this many frames, counted from the engine's last reset. The fast
// form's closed forms start again at each cell (and wherever their inputs
// change), never where a host's block ends, so they do not depend on the
// block size.
constexpr int cellFrames = 32;
} // namespace veltrane
