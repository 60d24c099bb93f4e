// Whether the web content renders with the GPU, decided once before the toolkit starts.
#pragma once

// Reads GlobalUseGPURendering and turns it off where the machine has no GPU the web view could
// render with. There, it also keeps the toolkit and the engine's UI side from probing GL while
// they start (each would load the CPU emulation of GL for nothing): the switches they read
// from the environment are set only until they have been read, so the programs the client
// starts later never see them. Call before the toolkit starts.
void DecideRendering();
