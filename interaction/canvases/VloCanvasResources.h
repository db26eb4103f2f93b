#pragma once

// The canvases' pictures and style sheets live in this static library's resources, which a
// program only registers when something calls init() (nothing else references them).
namespace VloCanvasResources {
void init();
}
