#pragma once

// Once the lesson has begun to close, what arrives by itself (the interaction program's messages,
// a conversion's progress and end, a click still queued) must start nothing new: no conversion,
// no picture on the board, no browser page, no dialog. A dialog's own event loop would hold the
// close, and new work would outlive the window it was meant for. The lesson window shuts the gate
// as its close begins; the receivers of such signals ask it first.
class VloCloseGate
{
public:
    void shut() { m_shut = true; }
    bool isShut() const { return m_shut; }
    // True once shut: the caller drops what it would have done, and the log says so in one line,
    // "lesson: the window is closing: " followed by `dropped` (printf-style with `...`).
    bool drops(const char* dropped, ...) const __attribute__((format(printf, 2, 3)));

private:
    bool m_shut = false;
};
