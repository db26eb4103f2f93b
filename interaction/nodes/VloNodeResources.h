#pragma once

// The node page's pictures and style sheet live in this static library's resources, which a
// program only registers when something calls init() (nothing else references them).
namespace VloNodeResources {
void init();
}
