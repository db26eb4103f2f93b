#pragma once

// Answers the embedded pages' queries of this process with the page functions of the asking
// view (its table and, by its browser type, their signatures: 1 is the handwriting player's).
namespace VloPageQueryHandler {
void install();
}
