#pragma once

// The canvas tool.
enum penMode
{
    PEN_MODE_PEN = 0,    // draw pen strokes
    PEN_MODE_ERASER = 1, // draw eraser strokes
    PEN_MODE_SELECT = 2, // select, move, zoom and rotate images
    PEN_MODE_ARROW = 3,  // plain arrow cursor
    PEN_MODE_DRAG = 4,   // pan the whole canvas with the mouse
};

// How device points lie on a canvas.
enum CanvasDirection
{
    CANVAS_DIRECTION_NORMAL = 0,  // device axes as they come, one scale factor for both
    CANVAS_DIRECTION_ROTATED = 1, // the device page turned a quarter turn onto the canvas
};

// What becomes of a picture added to the board when it cannot be shown.
enum class ImageFailure
{
    TakeOff,   // taken off the page with its trail, as if never added
    KeepFrame, // kept as a frame that says so, like a stored picture
};
