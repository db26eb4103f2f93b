#pragma once

#include <QString>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class VloDecoderProcess;

// A fixed number of picture decoders (VloDecoderProcess), each kept running for many pictures:
// a thread takes a free one for a picture and gives it back. A pool never runs more decoder
// processes than its size: a decoder is only ever replaced in its own place.
class VloDecoderPool
{
public:
    // Decoders of `program` (VloPictureDecoder::program() when empty).
    explicit VloDecoderPool(int size, const QString& program = QString());
    // Kills the decoders; no thread may be using one.
    ~VloDecoderPool();
    VloDecoderPool(const VloDecoderPool&) = delete;
    VloDecoderPool& operator=(const VloDecoderPool&) = delete;

    // The program's pool for the pictures of its widgets (the board, the students' wall), of
    // sideBySide() decoders.
    static VloDecoderPool& shared();
    // How many decoders a program runs side by side: at least two, at most four (each may take
    // its address-space limit), fewer than the cores.
    static int sideBySide();

    // Runs `work` with a free decoder, waiting for one while `cancelled` says false (looked at
    // every 50 ms); false, without running it, when cancelled first.
    bool with(const std::function<void(VloDecoderProcess&)>& work, const std::function<bool()>& cancelled);

    int size() const { return int(m_decoders.size()); }

private:
    std::vector<std::unique_ptr<VloDecoderProcess>> m_decoders;
    std::vector<bool> m_busy;
    std::mutex m_mutex;
    std::condition_variable m_freed;
};
