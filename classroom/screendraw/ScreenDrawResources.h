#pragma once

// Makes the screen drawing's pictures available: registers its own style sheet and bar pictures,
// which live in a static library whose resource data the linker would drop unless code refers
// to it, and makes sure the canvas library, which embeds the eraser cursor picture, is loaded.
// Every class that reads them calls this first. Later calls do nothing.
void ensureScreenDrawResources();
