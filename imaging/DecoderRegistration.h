#pragma once

// Registers every pixel-data decoder the viewer offers with the toolkit's codec list: JPEG,
// JPEG-LS, RLE and JPEG 2000. A call while they are registered changes nothing.
void RegisterDecoders();

// Removes them from the codec list again.
void CleanupDecoders();
